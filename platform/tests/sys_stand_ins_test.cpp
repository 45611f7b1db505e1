/*
 * Checks how the platform areas behave with no backend behind them and with in-memory fakes put in
 * their place. A test builds a fake, hands it to the matching function for testing and then calls
 * the same free functions and area objects that programs use, so the path through the public
 * interface is covered too. The replacement outlives the call that installs it, so the sections
 * that install one end by passing nullptr. The last test installs no area and covers value
 * conversion alone.
 */
#include <quilmo/platform/audio.h>
#include <quilmo/platform/automation.h>
#include <quilmo/platform/hotkeys.h>
#include <quilmo/platform/secrets.h>
#include <quilmo/platform/testing.h>

#include "platform/fake/fake_audio.h"
#include "platform/fake/fake_system.h"
#include "sys_test_env.h"

using namespace quilmo::platform;

namespace {

TEST(StandInsTest, AreasWithoutABackendReportNotAvailable) {
    // No sound server to reach: the audio area reports itself not available.
    testing_support::ScopedEnv no_sound_server;
    // Nothing exists at this path, so connecting fails whatever the machine runs; the old value
    // comes back when no_sound_server leaves scope, also when FAIL returns early.
    no_sound_server.set("PULSE_SERVER", "unix:/nonexistent/quilmo-no-pulse");
    EXPECT_TRUE(audio()->endpoints(AudioFlow::Render).empty());
    EXPECT_EQ(audio()->default_endpoint(AudioFlow::Render, AudioRole::Multimedia), std::nullopt);
    try {
        audio()->set_endpoint_volume("Speakers", 0.5f);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Audio device control is not available.");
    }
    EXPECT_FALSE(component_available(Component::ITunes));
    EXPECT_EQ(component_unavailable_reason(Component::ITunes),
              "iTunes is not available on this computer.");
    EXPECT_EQ(component_unavailable_reason(Component::WindowsScriptHost),
              "Windows Script Host is not available on this computer.");
    EXPECT_FALSE(register_hotkey(1, "ctrl+alt+NoSuchKey", [](int) {}));
    EXPECT_EQ(unprotect_secret("anything"), std::nullopt);
    EXPECT_EQ(mpv_audio_device("Headphones"), "pulse/Headphones");
}

TEST(StandInsTest, FakesStandInForTheAreas) {
    auto sound = std::make_shared<FakeAudio>();
    sound->add_endpoint({"Speakers", "Speakers", AudioFlow::Render, false});
    sound->add_endpoint({"Headphones", "Headphones", AudioFlow::Render, false});
    sound->add_session({"7", 4242, "mpv", "Speakers", 1.0f, false});
    set_audio_for_testing(sound);
    audio()->set_default_endpoint(AudioFlow::Render, AudioRole::Multimedia, "Headphones");
    EXPECT_EQ(audio()->default_endpoint(AudioFlow::Render, AudioRole::Multimedia), "Headphones");
    // Defaults are kept per role: the change above touched Multimedia alone.
    EXPECT_EQ(audio()->default_endpoint(AudioFlow::Render, AudioRole::Communications), "Speakers");
    // Index 1 is Headphones, as endpoints come back in the order they were added.
    EXPECT_TRUE(audio()->endpoints(AudioFlow::Render)[1].is_default);
    audio()->set_session_muted("7", true);
    EXPECT_TRUE(audio()->sessions()[0].muted);
    EXPECT_THROW(audio()->set_endpoint_volume("Nowhere", 0.1f), std::runtime_error);
    // EXPECT checks carry on after a failure, so this reset is still reached and the fake does not
    // leak into the next test.
    set_audio_for_testing(nullptr);

    auto keys = std::make_shared<FakeHotkeys>();
    keys->taken = {"super+F5"};
    set_hotkeys_for_testing(keys);
    int fired = 0;
    EXPECT_TRUE(register_hotkey(3, "ctrl+alt+p", [&](int id) { fired = id; }));
    EXPECT_FALSE(register_hotkey(4, "super+F5", [](int) {}));
    EXPECT_TRUE(keys->trigger("ctrl+alt+p"));
    // The callback receives the id given at registration, 3, and has already run when trigger
    // returns.
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(unregister_hotkey(3));
    EXPECT_FALSE(keys->trigger("ctrl+alt+p"));
    set_hotkeys_for_testing(nullptr);

    set_secrets_for_testing(std::make_shared<FakeSecrets>());
    // The bytes C3 A9 are one UTF-8 letter, so text beyond ASCII has to survive the round trip;
    // the escape ends at t because that is no hex digit.
    EXPECT_EQ(unprotect_secret(protect_secret("s3cr\xC3\xA9t")), "s3cr\xC3\xA9t");
    EXPECT_EQ(unprotect_secret("fake-protected:zz"), std::nullopt);
    set_secrets_for_testing(nullptr);

    auto automation = std::make_shared<FakeAutomation>();
    automation->present = {Component::ITunes};
    set_automation_for_testing(automation);
    EXPECT_TRUE(component_available(Component::ITunes));
    EXPECT_FALSE(component_available(Component::Outlook));
    set_automation_for_testing(nullptr);
}

TEST(StandInsTest, AutomationServersAreMissingUnlessATestInstallsOne) {
    try {
        create_automation_object("Some.Application");
        ADD_FAILURE() << "no server is installed here";
    } catch (const AutomationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The automation server Some.Application is not available on this computer.");
    }
    auto automation = std::make_shared<FakeAutomation>();
    auto application = std::make_shared<FakeAutomationObject>();
    auto item = std::make_shared<FakeAutomationObject>();
    application->properties["Items"] = make_fake_collection({item});
    automation->objects["Some.Application"] = application;
    set_automation_for_testing(automation);
    auto items = create_automation_object("Some.Application")->get("Items").to_object();
    EXPECT_EQ(automation_count(*items), 1);
    // Items count from 1, and the very object put in comes back, not a copy; with one item, index
    // 2 is already out of range.
    EXPECT_EQ(automation_item(*items, 1), item);
    EXPECT_THROW(automation_item(*items, 2), AutomationError);
    EXPECT_THROW(create_automation_object("Other.Application"), AutomationError);
    set_automation_for_testing(nullptr);
}

TEST(StandInsTest, AutomationValuesConvertLikeLateBoundScripts) {
    // Spaces around a number are ignored, while the loop below refuses trailing letters, empty
    // text and a fraction.
    EXPECT_EQ(AutomationValue(" 7 ").to_integer(), 7);
    EXPECT_EQ(AutomationValue(true).to_integer(), 1);
    EXPECT_EQ(AutomationValue(-3).to_integer(), -3);
    for (const AutomationValue& bad :
         {AutomationValue(), AutomationValue("7a"), AutomationValue(""), AutomationValue("1.5")})
        EXPECT_THROW(bad.to_integer(), AutomationError);
    EXPECT_EQ(AutomationValue(12LL).to_text(), "12");
    EXPECT_EQ(AutomationValue(false).to_text(), "False");
    EXPECT_EQ(AutomationValue().to_text(), "");
    EXPECT_TRUE(AutomationValue(2).to_bool());
    EXPECT_THROW(AutomationValue("True").to_bool(), AutomationError);
    EXPECT_THROW(AutomationValue().to_object(), AutomationError);
    // A typed but null pointer makes an empty value, not an object that holds nothing.
    const std::shared_ptr<FakeAutomationObject> none;
    EXPECT_TRUE(AutomationValue(none).empty());
}

}  // namespace
