// The update client against the loopback update server: the manifest's readings,
// the request, the installed build and the installer's signature.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/peers/tls/peer_certificate.h"
#include "tests/peers/updates/update_peer.h"
#include "utilities/quilmo_data_manager/tests/data_manager_test_support.h"
#include "utilities/quilmo_data_manager/updates.h"

namespace quilmo::datamanager::testing {
namespace {

using Json = nlohmann::ordered_json;

// Each test gets a server and a signing key pair of its own, because gtest builds a fresh fixture
// per test. The constructor sets the environment first, so the code under test reads these
// addresses and this key from its first call.
class UpdatesTest : public DataManagerTest {
  protected:
    UpdatesTest() {
        env.set("QUILMO_UPDATE_SERVER_URL", peer.url());
        env.set("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file);
        // update_signing_key() reads a file rather than the variable's text, so the public key has
        // to be on disk before its path is put in the environment.
        write_bytes(dir.path() / "key.pem", signer.public_key_pem());
        env.set("QUILMO_UPDATE_SIGNING_KEY", (dir.path() / "key.pem").string());
    }
    quilmo::testing::UpdatePeer peer;
    quilmo::testing::UpdateSigner signer;
};

TEST_F(UpdatesTest, TheManifestsReadings) {
    const struct {
        const char* manifest;
        UpdatePackage expected;
        // Empty means the manifest must parse. An unexpected exception still fails such a row,
        // since its text is compared with "".
        std::string error;
    } cases[] = {
        {R"({"build": 121, "version": "2.1", "installer": {"url": "https://h/a/Setup.exe",
             "arguments": "/quiet /norestart", "signature": "c2ln"}, "message": "Notes"})",
         {121, "2.1", "https://h/a/Setup.exe", "Setup.exe", "/quiet /norestart", "Notes", "c2ln"},
         ""},
        {R"({"build": "130", "installer_url": "https://h/b/", "release_notes": "R",
             "installer_signature": "c2ln"})",
         {130, "", "https://h/b/", "b", "", "R", "c2ln"},
         ""},
        {R"({"build": 12.9, "installer": {"url": "https://h/in"}, "installer_url": "https://h/out"})",
         {12, "", "https://h/in", "in", "", "", ""},
         ""},
        {R"({"build": null, "installer": "not an object", "installer_url": "https://h/x",
             "installer_filename": "..\\..\\evil\\Setup.exe"})",
         {0, "", "https://h/x", "Setup.exe", "", "", ""},
         ""},
        {R"({"installer_url": "https://h/"})",
         {0, "", "https://h/", "QuilmoUpdate.exe", "", "", ""},
         ""},
        {R"({"installer_url": "https://h/get/Setup.exe?token=1"})",
         {0, "", "https://h/get/Setup.exe?token=1", "Setup.exe", "", "", ""},
         ""},
        {R"({"build": "12a", "installer_url": "https://h/x"})",
         {},
         "The update manifest's build is not a whole number: 12a"},
        {R"({"build": true, "installer_url": "https://h/x"})",
         {},
         "The update manifest's build is not a whole number: true"},
        {R"({"installer_url": "http://h/Setup.exe"})",
         {},
         "The installer address is not an https address: http://h/Setup.exe"},
        {R"({"build": 5, "installer": {"url": ""}})",
         {},
         "The update manifest does not contain an installer URL."},
    };
    for (const auto& c : cases) {
        const Json data = Json::parse(c.manifest);
        try {
            const UpdatePackage p = parse_update_package(data);
            // Reached only when parsing did not throw, so a row that expects an error fails here
            // instead of passing unnoticed.
            EXPECT_EQ(c.error, "") << c.manifest;
            EXPECT_EQ(p.build, c.expected.build) << c.manifest;
            EXPECT_EQ(p.version, c.expected.version) << c.manifest;
            EXPECT_EQ(p.url, c.expected.url) << c.manifest;
            EXPECT_EQ(p.filename, c.expected.filename) << c.manifest;
            EXPECT_EQ(p.arguments, c.expected.arguments) << c.manifest;
            EXPECT_EQ(p.message, c.expected.message) << c.manifest;
            EXPECT_EQ(p.signature, c.expected.signature) << c.manifest;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.error) << c.manifest;
        }
    }
    // An "error" member is reported even beside an installer URL. A null one still counts as
    // present and gives "", which differs from the nullopt of a manifest without the member.
    EXPECT_EQ(
        manifest_error(Json::parse(R"({"error": "Maintenance", "installer_url": "https://x"})")),
        "Maintenance");
    EXPECT_EQ(manifest_error(Json::parse(R"({"error": null})")), "");
    EXPECT_EQ(manifest_error(Json::parse(R"({"build": 1})")), std::nullopt);
    // A build of 0 stands for unknown on either side, and then the update is offered. With both
    // known, only a higher number goes ahead: 121 over 120, but neither 120 nor 110.
    const struct {
        long long local, offered;
        bool goes_ahead;
    } builds[] = {{120, 120, false}, {120, 110, false}, {120, 121, true},
                  {0, 110, true},    {120, 0, true},    {0, 0, true}};
    for (const auto& b : builds) {
        UpdateInfo info;
        info.local_build = b.local;
        UpdatePackage offered;
        offered.build = b.offered;
        EXPECT_EQ(offers_update(info, offered), b.goes_ahead) << b.local << " " << b.offered;
    }
    EXPECT_EQ(update_announcement({121, "2.1", "u", "f", "", "Faster backups.", ""}),
              "An update version 2.1 build 121 is available.\n\nFaster backups.");
    EXPECT_EQ(update_announcement({0, "", "u", "f", "", "", ""}), "An update is available.");
}

// The installed build is found through two files, so the test adds them one at a time and expects
// 0 until both exist.
TEST_F(UpdatesTest, TheInstalledBuildAndTheManifestRequest) {
    EXPECT_EQ(read_update_info(false).local_build, 0);  // no JAWSVersion.txt
    const fs::path enu = dir.path() / "Freedom Scientific/JAWS/2025/Settings/enu";
    write_bytes(standard() / "JAWSVersion.txt", enu.string() + "\n");
    EXPECT_EQ(read_update_info(false).local_build, 0);  // no LBuild.txt
    // The byte order mark, the leading space and the line ending must all be gone before the text
    // passes as a whole number.
    write_bytes(enu / "LBuild.txt", "\xEF\xBB\xBF 120\r\n");
    const UpdateInfo beta = read_update_info(true);
    EXPECT_EQ(beta.local_build, 120);
    EXPECT_EQ(beta.jaws_settings_directory, enu.string());
    EXPECT_EQ(manifest_url_for_update(beta), peer.url() + "/QuilmoAppUpdatesBeta11/updates.json");

    peer.serve("/QuilmoAppUpdates11/updates.json", "\xEF\xBB\xBF{\"build\": 121}");
    EXPECT_EQ(fetch_json(manifest_url_for_update(read_update_info(false)))["build"], 121);
    EXPECT_EQ(peer.requests().back().user_agent, "Quilmo Data Manager/1.0");
    // A 404 is a failed request and has its own exception type, unlike an answer that arrives but
    // can't be used.
    EXPECT_THROW(fetch_json(peer.url() + "/missing.json"), ManifestRequestError);
    peer.serve("/list.json", "[1, 2]");
    peer.serve("/broken.json", "{");
    // One body is valid JSON but not an object, the other is cut short. Both must give the plain
    // "not valid" error, and the separate handler catches them being reported as request failures.
    for (const char* path : {"/list.json", "/broken.json"}) {
        try {
            fetch_json(peer.url() + path);
            ADD_FAILURE() << path;
        } catch (const ManifestRequestError&) {
            ADD_FAILURE() << path << " counted as a request failure";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "The update manifest is not valid.");
        }
    }
    // Plain http is never spoken, not even to our own server.
    std::string http = peer.url();
    // Swaps the five characters of "https" for "http", leaving host and port as they were, so the
    // address differs only in its scheme.
    http.replace(0, 5, "http");
    EXPECT_THROW(fetch_json(http + "/QuilmoAppUpdates11/updates.json"), ManifestRequestError);
}

// Follows one good installer from download to its final name, then four that must be refused:
// changed bytes, another signer's key, no signature, and text that isn't base64.
TEST_F(UpdatesTest, OnlyAnInstallerSignedWithTheMakersKeyGetsItsName) {
    const std::string installer = "#!/bin/sh\necho installing\n";
    peer.serve("/files/Setup.exe", installer, "application/octet-stream");
    UpdatePackage package{121, "", peer.url() + "/files/Setup.exe", "Setup.exe",
                          "",  "", signer.sign_base64(installer)};
    const fs::path downloaded = download_update_package(package);
    EXPECT_EQ(downloaded.parent_path(), dir.path() / "LocalAppData/Merrow Works/Quilmo/Updates");
    EXPECT_FALSE(fs::exists(downloaded.parent_path() / "Setup.exe"));  // not before the check
    const fs::path accepted = accept_downloaded_installer(downloaded, package);
    EXPECT_EQ(accepted, downloaded.parent_path() / "Setup.exe");
    EXPECT_EQ(read_bytes(accepted), installer);
    EXPECT_NE(fs::status(accepted).permissions() & fs::perms::owner_exec, fs::perms::none);

    // Has a key pair of its own, so its signature is well formed but doesn't match the key file
    // the fixture wrote.
    const quilmo::testing::UpdateSigner stranger;
    const struct {
        std::string served, signature;
    } refused[] = {
        {installer + "tampered\n", signer.sign_base64(installer)},
        {installer, stranger.sign_base64(installer)},
        {installer, ""},
        {installer, "not base64 at all!"},
    };
    for (const auto& r : refused) {
        // The file accepted earlier has to go first, or the last check of the round would find it
        // and fail.
        fs::remove(accepted);
        peer.serve("/files/Setup.exe", r.served, "application/octet-stream");
        package.signature = r.signature;
        // The download itself succeeds for all four rows; the signature is looked at only in the
        // accepting step.
        const fs::path file = download_update_package(package);
        try {
            accept_downloaded_installer(file, package);
            ADD_FAILURE() << "accepted with signature " << r.signature;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), BAD_SIGNATURE_TEXT);
        }
        // A refusal must leave neither the download nor a file under the installer's name.
        EXPECT_FALSE(fs::exists(file));
        EXPECT_FALSE(fs::exists(accepted));
    }
    // A 404 is a failed download, not a file to check.
    package.url = peer.url() + "/files/none.exe";
    EXPECT_THROW(download_update_package(package), std::runtime_error);
}

}  // namespace
}  // namespace quilmo::datamanager::testing
