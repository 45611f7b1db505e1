/*
 * Answers questions about one document through the OpenAI service. prepare_document uploads the
 * file and, unless it is an .xlsx workbook, puts it in a new vector store and waits for the
 * indexing; the IDs it gathers travel in an UploadedDocument to ask_question and at last to
 * cleanup_document, which deletes them. JSON calls go through json_request, while the upload
 * streams its body. Failures are thrown as RequestError, or as RequestRefused when the service
 * answered with a status of 400 or more, and cleanup relies on that difference.
 */
#include "cloudtools/file_questions_client.h"

#include <memory>
#include <thread>
#include <vector>

#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "cloudtools/upload_body.h"
#include "shell/service_addresses.h"

namespace quilmo::cloudtools::file_questions {

namespace fs = std::filesystem;

namespace {

// Lets an ID or status of an unexpected type still be used as text: null gives an empty string,
// the number 42 gives "42", and an object its JSON text.
std::string as_text(const Json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

// A missing member, a null one and a reply that is not an object all give an empty string, so
// callers need to test only for empty.
std::string member_text(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it == object.end() ? std::string() : as_text(*it);
}

std::string describe(long status) { return "HTTP Error " + std::to_string(status); }

// A success answer as JSON, by the depth-bounded reader; anything else is said so.
Json read_answer(const base::HttpResponse& response) {
    try {
        return base::parse_json(response.body);
    } catch (const std::exception&) {
        throw RequestError(base::http_unreadable_text(response, "OpenAI"));
    }
}

}  // namespace

bool is_supported_document(const fs::path& file) {
    static const char* const EXTENSIONS[] = {".md",  ".csv",  ".doc",  ".pdf",
                                             ".txt", ".docx", ".pptx", ".xlsx"};
    // Lower case first, so Report.PDF passes as .pdf; a name without an extension gives an empty
    // string and is refused.
    const std::string extension = base::to_lower_ascii(file.extension().string());
    for (const char* e : EXTENSIONS)
        if (extension == e) return true;
    return false;
}

MultipartFrame multipart_frame(const std::string& boundary, const std::string& file_name) {
    // A quote or line break in the name would end the quoted value or the header line early, so
    // they are percent-coded: a"b.pdf is sent as a%22b.pdf.
    std::string safe = base::replace_all(file_name, "\"", "%22");
    safe = base::replace_all(safe, "\r", "%0D");
    safe = base::replace_all(safe, "\n", "%0A");
    MultipartFrame f;
    f.boundary = boundary;
    // The body is this text, the file's bytes and then the closing. The preamble ends with the
    // blank line that closes the part's headers, so the first file byte must follow it directly.
    f.preamble = "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"purpose\"\r\n" +
                 "\r\n" + "user_data\r\n" + "--" + boundary + "\r\n" +
                 "Content-Disposition: form-data; name=\"file\"; filename=\"" + safe + "\"\r\n" +
                 "Content-Type: application/octet-stream\r\n" + "\r\n";
    // Starts with a line break of its own because the file's bytes need not end with one, and a
    // boundary must begin a line.
    f.closing = "\r\n--" + boundary + "--\r\n";
    return f;
}

// The wait in prepare_document takes its time and its pauses from these two functions rather than
// from the system directly.
OpenAIClient::OpenAIClient(std::string key, std::string base_url)
    : key_(std::move(key)),
      base_url_(base_url.empty() ? shell::service_url(shell::OPENAI_API) : std::move(base_url)),
      clock_([] { return std::chrono::steady_clock::now(); }),
      sleep_([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {}

// `path` begins with a slash and is put after "/v1"; with no payload neither a body nor a content
// type is sent.
Json OpenAIClient::json_request(const std::string& method, const std::string& path,
                                const Json* payload) {
    base::HttpRequest request;
    request.method = method;
    request.url = base_url_ + "/v1" + path;
    request.headers = {{"Authorization", "Bearer " + key_}};
    if (payload) {
        request.headers.emplace_back("Content-Type", "application/json");
        // With the `replace` handler, bytes that are not valid UTF-8, as a file name may hold,
        // become the replacement character; the default handler would throw.
        request.body = payload->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    request.connect_timeout_s = REQUEST_TIMEOUT_SECONDS;
    request.timeout_s = REQUEST_TIMEOUT_SECONDS;
    request.max_bytes = base::HTTP_JSON_LIMIT;
    request.ca_file = shell::service_ca_file();
    base::HttpResponse response;
    try {
        response = base::http_request(request);
    } catch (const base::HttpError& error) {
        throw RequestError(error.what());
    }
    // Tested before the body is parsed, so that a refusal is reported as such even when its body
    // is not JSON.
    if (response.status >= 400)
        throw RequestRefused(base::http_error_text(response, describe(response.status)));
    return read_answer(response);
}

std::string OpenAIClient::upload_file(const fs::path& file, const Progress& progress,
                                      const std::atomic<bool>* cancel) {
    // Unless one is set, the boundary is a fixed prefix and the current time in milliseconds. The
    // header and the frame must use the same string, so it is made once.
    const std::string boundary =
        boundary_.empty()
            ? "----QuilmoUpload" +
                  std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count())
            : boundary_;
    const MultipartFrame frame = multipart_frame(boundary, file.filename().string());
    std::unique_ptr<UploadBody> body;
    // Opening the body comes before the request, so a file that cannot be used is reported without
    // a connection being made.
    try {
        body = std::make_unique<UploadBody>(file, frame.preamble, frame.closing, progress, cancel);
    } catch (const std::exception& error) {
        throw RequestError(error.what());
    }
    base::HttpRequest request;
    request.method = "POST";
    request.url = base_url_ + "/v1/files";
    request.headers = {{"Authorization", "Bearer " + key_},
                       {"Content-Type", "multipart/form-data; boundary=" + boundary}};
    request.connect_timeout_s = REQUEST_TIMEOUT_SECONDS;
    request.timeout_s = 0;  // a long upload is fine while it moves
    // Stands in for the overall time limit switched off above: a transfer that stalls is ended, a
    // slow one that moves is not.
    request.low_speed_time_s = REQUEST_TIMEOUT_SECONDS;
    request.max_bytes = base::HTTP_JSON_LIMIT;
    request.ca_file = shell::service_ca_file();
    // The size covers the preamble, the file and the closing, and must match what read_body hands
    // over.
    request.read_body_size = body->total_size();
    // Captures `body` by reference, which holds because http_request returns before `body` is
    // destroyed.
    request.read_body = [&](char* buffer, std::size_t size) { return body->read(buffer, size); };
    base::HttpResponse response;
    try {
        response = base::http_request(request);
    } catch (const base::HttpError& error) {
        // A cancel or a failed file read also ends the transfer as an HttpError, so the body is
        // asked for those causes first; only then is the error taken to be the connection's.
        if (body->cancelled()) throw RequestError(CANCELLED_MESSAGE);
        if (!body->read_error().empty())
            throw RequestError("Could not read \"" + file.string() + "\": " + body->read_error());
        throw RequestError(error.what());
    }
    if (response.status >= 400)
        throw RequestRefused(base::http_error_text(response, describe(response.status)));
    const std::string id = member_text(read_answer(response), "id");
    if (id.empty()) throw RequestError("OpenAI did not return a file ID.");
    return id;
}

UploadedDocument OpenAIClient::prepare_document(const fs::path& file,
                                                const std::atomic<bool>* cancel,
                                                const Progress& progress, const Status& status) {
    UploadedDocument document;
    document.file_name = file.filename().string();
    // Outside the try block: when the upload fails there is no ID yet, so there is nothing to
    // delete.
    document.file_id = upload_file(file, progress, cancel);
    // Workbooks are read by the code interpreter straight from the file ID, so they need no vector
    // store and are ready at once.
    if (base::to_lower_ascii(file.extension().string()) == ".xlsx") {
        document.mode = "code_interpreter";
        document.batch_status = "ready";
        return document;
    }
    document.mode = "file_search";
    try {
        if (status) status("Creating file search index...");
        const Json store_request = {{"name", "Upload Q&A: " + document.file_name}};
        const Json store = json_request("POST", "/vector_stores", &store_request);
        document.vector_store_id = member_text(store, "id");
        if (document.vector_store_id.empty())
            throw RequestError("OpenAI did not return a vector store ID.");
        // The inner braces make `file_ids` an array with one entry.
        const Json batch_request = {{"file_ids", {document.file_id}}};
        const Json batch = json_request(
            "POST", "/vector_stores/" + document.vector_store_id + "/file_batches", &batch_request);
        const std::string batch_id = member_text(batch, "id");
        std::string batch_status = member_text(batch, "status");
        // A reply without a status is taken as unfinished, so it is polled and not mistaken for an
        // end state.
        if (batch_status.empty()) batch_status = "in_progress";
        if (batch_id.empty()) throw RequestError("OpenAI did not return a file batch ID.");
        if (status) status("Preparing document for question answering...");
        const auto started = clock_();
        // With a 2 second pause a turn, at most 30 polls start within the 60 seconds, fewer when
        // the requests themselves take time. Any other status ends the wait, and running out of
        // time is not an error: the document is returned with "in_progress", so the caller must
        // look at `batch_status`.
        while (batch_status == "in_progress" && clock_() - started < std::chrono::seconds(60)) {
            // Looked at once a turn, so a cancel takes effect after the current pause and poll at
            // the latest.
            if (cancel && cancel->load()) throw RequestError(CANCELLED_MESSAGE);
            sleep_(std::chrono::seconds(2));
            const Json polled = json_request(
                "GET", "/vector_stores/" + document.vector_store_id + "/file_batches/" + batch_id);
            if (const std::string s = member_text(polled, "status"); !s.empty()) batch_status = s;
        }
        document.batch_status = batch_status;
        return document;
    } catch (...) {
        // What this preparation made goes again, as far as the service lets it.
        try {
            // `document` holds the IDs gained so far and empty ones are skipped, so this works
            // from whichever step failed. An error in here is dropped so that the first one is
            // what the caller gets.
            cleanup_document(document);
        } catch (...) {
        }
        throw;
    }
}

std::string OpenAIClient::ask_question(const UploadedDocument& document,
                                       const std::string& question) {
    Json payload = Json::object();
    payload["model"] = QUESTION_MODEL;
    payload["instructions"] =
        "You are a file Q&A assistant.\nReturn only the answer in plain text.\nDo not use "
        "Markdown.\nDo not include "
        "HTML.\nDo not add preambles.";
    payload["input"] = {
        {{"role", "user"}, {"content", {{{"type", "input_text"}, {"text", question}}}}}};
    // The mode set by prepare_document decides which ID is sent: the file's own for the code
    // interpreter, the vector store's for file search.
    if (document.mode == "code_interpreter")
        payload["tools"] = {{{"type", "code_interpreter"},
                             {"container", {{"type", "auto"}, {"file_ids", {document.file_id}}}}}};
    else
        payload["tools"] = {
            {{"type", "file_search"}, {"vector_store_ids", {document.vector_store_id}}}};
    return strip_markdown_for_display(
        extract_output_text(json_request("POST", "/responses", &payload)));
}

// Empty IDs are skipped, so a half-prepared document may be passed. The store goes first, and when
// the connection fails there, the file's deletion is not tried.
void OpenAIClient::cleanup_document(const UploadedDocument& document) {
    // A refusal of one deletion does not stop the next; a failed connection does.
    if (!document.vector_store_id.empty()) try {
            json_request("DELETE", "/vector_stores/" + document.vector_store_id);
        } catch (const RequestRefused&) {
        }
    if (!document.file_id.empty()) try {
            json_request("DELETE", "/files/" + document.file_id);
        } catch (const RequestRefused&) {
        }
}

std::string extract_output_text(const Json& reply) {
    // A filled top-level `output_text` wins; otherwise the text parts of each output item are
    // gathered in order and joined by blank lines. Items without a content array, such as tool
    // calls, are passed over.
    if (const std::string text = base::trim(member_text(reply, "output_text")); !text.empty())
        return text;
    std::vector<std::string> pieces;
    if (reply.is_object() && reply.contains("output") && reply["output"].is_array())
        for (const Json& item : reply["output"]) {
            if (!item.is_object() || !item.contains("content") || !item["content"].is_array())
                continue;
            for (const Json& part : item["content"])
                if (member_text(part, "type") == "output_text")
                    if (const std::string t = member_text(part, "text"); !t.empty())
                        pieces.push_back(base::trim(t));
        }
    const std::string joined = base::trim(base::join(pieces, "\n\n"));
    // The result is never empty, so the window has something to show and speak.
    return joined.empty() ? "No text returned." : joined;
}

std::string strip_markdown_for_display(const std::string& given) {
    // Pairs are replaced before lone carriage returns; the other way round, one CR LF would become
    // two line breaks and look like a new paragraph.
    std::string text = base::replace_all(base::replace_all(given, "\r\n", "\n"), "\r", "\n");
    // Marks go wherever they stand, not only in pairs: **Total** becomes Total, and __init__
    // becomes init. Single asterisks and underscores stay.
    for (const char* mark : {"```", "**", "__", "`"}) text = base::replace_all(text, mark, "");
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Splits at blank lines so that each paragraph is stripped by itself: "A \n\n\nB" gives the
    // pieces "A" and "B", joined again as "A\n\nB". Single line breaks inside a paragraph are
    // kept.
    for (;;) {
        const auto at = text.find("\n\n", start);
        pieces.push_back(base::python_strip(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        // No further blank line: the piece just added ran to the end of the text, and an empty
        // text still gives one empty piece.
        if (at == std::string::npos) break;
        start = at + 2;
    }
    return base::python_strip(base::join(pieces, "\n\n"));
}

}  // namespace quilmo::cloudtools::file_questions
