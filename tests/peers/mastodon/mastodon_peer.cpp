/*
 * Plays a small Mastodon server on loopback, with its data held in memory as JSON and changed both
 * by HTTP requests and by direct calls from a test. A request first passes a gate that can hold it
 * or fail it by path; its route then logs it, checks the bearer token where one is needed, and
 * reads or edits the shared State. One mutex guards that State and one condition variable wakes
 * held requests and open event streams. Since the mutex is not recursive, helpers that lock it
 * must be called before a handler takes it. Accounts and tokens can be added before or after
 * start(), and stop() has to release the waiters before the server threads can end.
 */
#include "tests/peers/mastodon/mastodon_peer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <thread>

namespace quilmo::testing {

namespace {

using Json = MastodonPeer::Json;
using Fields = MastodonPeer::Fields;

// Gives 0 to 15 for a hex digit in either case and -1 for anything else, which url_decode uses to
// recognise a broken escape.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes form encoding: plus becomes a space and %41 becomes 4 * 16 + 1 = 65, the letter A. A
// percent sign without two hex digits after it, as in "50%" or "%zz", is copied as it stands.
std::string url_decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
                   hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            // Skips the two digits just used; the loop's own ++i steps over the percent sign.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits on & and decodes each side, keeping order and repeated keys, which bracketed names like
// id[] depend on. For example "a=1&&b" gives (a, 1) and (b, ""): empty pieces are dropped, and a
// key without = gets an empty value.
Fields parse_fields(const std::string& text) {
    Fields fields;
    size_t start = 0;
    // The last piece sets start to size() + 1, which ends the loop; empty text makes one pass that
    // adds nothing.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            // The split happens before decoding, so an encoded %3D inside a key or value is not
            // taken for the separator. Only the first = counts.
            const size_t eq = pair.find('=');
            fields.emplace_back(url_decode(pair.substr(0, eq)),
                                eq == std::string::npos ? "" : url_decode(pair.substr(eq + 1)));
        }
        start = end + 1;
    }
    return fields;
}

// A missing key and a key sent empty both give "", so callers cannot tell the two apart.
std::string first(const Fields& fields, const std::string& key) {
    for (const auto& [k, v] : fields)
        if (k == key) return v;
    return "";
}

std::vector<std::string> all(const Fields& fields, const std::string& key) {
    std::vector<std::string> values;
    for (const auto& [k, v] : fields)
        if (k == key) values.push_back(v);
    return values;
}

// Ids are stored as decimal text and must be compared as numbers: as text "99" would sort after
// "100". An id that is missing, not a string or not numeric counts as 0 and so sorts last.
long long id_number(const Json& item) {
    try {
        return std::stoll(item.at("id").get<std::string>());
    } catch (...) {
        return 0;
    }
}

// Each status, boost and notification gets this same time, so their order can be told only from
// their ids.
std::string now_text() { return "2026-03-05T09:07:03.000Z"; }

// A request body read through the content reader: multipart parts in order.
struct Body {
    // Filled only for a body that is not multipart; a multipart one goes into parts and leaves
    // this empty.
    std::string raw;
    std::vector<httplib::MultipartFormData> parts;
};

// For routes registered with a content reader, where the body is not in req.body and has to be
// pulled here before the request is logged.
Body read_body(const httplib::Request& req, const httplib::ContentReader& reader) {
    Body body;
    if (req.is_multipart_form_data()) {
        reader(
            [&](const httplib::MultipartFormData& part) {
                // Called once at the start of each part, with its name and file name; the data
                // follows through the second callback.
                body.parts.push_back(part);
                return true;
            },
            [&](const char* data, size_t size) {
                // Data may come in several pieces and belongs to the part announced last, hence
                // the append to back().
                body.parts.back().content.append(data, size);
                return true;
            });
    } else {
        reader([&](const char* data, size_t size) {
            body.raw.append(data, size);
            return true;
        });
    }
    return body;
}

}  // namespace

// What the handlers and the test's calls share. The member functions here do not lock: their
// caller must already hold m. Public methods of MastodonPeer that touch the data lock m
// themselves, so a handler must not call those while holding it; url() takes no lock and can be
// called either way.
struct MastodonPeer::State {
    // One open user stream; nested so State's members keep its linkage.
    struct Stream {
        std::string account_id;
        // Complete event frames waiting to be sent, oldest first. The stream's content provider
        // sends one for each call.
        std::deque<std::string> chunks;
        bool closed = false;
    };

    mutable std::mutex m;
    // Shared by held requests and by streams waiting for events, so it is signalled with
    // notify_all and each waiter tests its own condition again.
    std::condition_variable changed;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    bool tls = false;
    // One counter serves every kind of object, so the first id is "101" and a higher id means made
    // later, whatever the kind. Paging relies on that.
    int next_id = 100;
    // Pointers from find_account point into this vector, so adding an account can leave them
    // dangling. Use them before the next push_back and under the same lock.
    std::vector<Json> accounts;
    // Ids of accounts from other servers: search shows them only when asked to resolve, and lookup
    // does not find them.
    std::set<std::string> remote;
    std::map<std::string, std::string> tokens;  // token -> account id
    std::map<std::string, std::string> apps;    // client id -> secret
    std::map<std::string, std::string> codes;   // code -> client id
    std::string last_code;
    std::vector<Json> statuses;  // oldest first
    std::vector<Json> notifications;
    // Notification id to the account it is for. The notification JSON names only the account that
    // caused it.
    std::map<std::string, std::string> notification_owner;
    std::map<std::string, std::pair<int, std::string>> failing;  // path -> status, Retry-After
    std::map<std::string, int> fail_after;                       // path -> status, once
    std::map<std::string, std::string> idempotent;  // account id and Idempotency-Key -> status
    std::set<std::string> held;                     // paths whose requests wait
    int waiting = 0;                                // requests held now
    // Account id to the ids of the statuses it marked. The marks are kept apart from the status
    // JSON.
    std::map<std::string, std::set<std::string>> bookmarks, favourites;
    std::vector<Json> lists;
    std::map<std::string, std::vector<std::string>> list_members;
    std::vector<Json> filters;
    std::vector<Json> scheduled;
    // Media id to the number of reads still answered as unfinished, and the finished object.
    std::map<std::string, std::pair<int, Json>> media;
    std::map<std::string, std::set<std::string>> follows;  // who -> followed ids
    std::map<std::string, std::set<std::string>>
        hidden_boosts;  // who -> ids followed with reblogs=false
    std::map<std::string, std::pair<int, Json>> quote_reads;  // status -> reads left, quoted
    std::optional<std::vector<Json>> trending_tags;           // nothing: five made-up tags
    // The answer of /api/v2/instance until set_instance replaces it as a whole.
    Json instance = Json{{"domain", "127.0.0.1"},
                         {"title", "Loopback Mastodon"},
                         {"version", "4.5.0"},
                         {"configuration",
                          {{"statuses", {{"max_characters", 500}}},
                           {"polls",
                            {{"max_options", 4},
                             {"max_characters_per_option", 50},
                             {"min_expiration", 300},
                             {"max_expiration", 2629746}}}}}};
    // Each stream is owned both by this list and by the callbacks of its response, so it stays
    // alive until the last of them lets go.
    std::vector<std::shared_ptr<Stream>> streams;
    std::vector<LoggedRequest> log;
    // Set by stop() and not cleared again. Held requests and streams test it so that they end
    // instead of blocking the shutdown.
    bool stopping = false;

    // Caller holds m; otherwise two requests could be given the same id.
    std::string new_id() { return std::to_string(++next_id); }

    // Returns a pointer for editing in place, or nullptr for an unknown id. It stays good only
    // while m is held and the vector does not grow.
    Json* find_account(const std::string& id) {
        for (auto& account : accounts)
            if (account["id"] == id) return &account;
        return nullptr;
    }
    // Works like find_account, over statuses; erasing a status also moves the ones after it, so do
    // not keep the pointer across a delete.
    Json* find_status(const std::string& id) {
        for (auto& status : statuses)
            if (status["id"] == id) return &status;
        return nullptr;
    }
    // Queues one server-sent event on each open stream of the account; with none open the event is
    // lost, as nothing is kept for later. dump() without indentation writes a single line, which
    // fits one data: field, and the blank line ends the event.
    void push(const std::string& account_id, const std::string& event, const Json& data) {
        for (auto& stream : streams)
            if (stream->account_id == account_id)
                stream->chunks.push_back("event: " + event + "\ndata: " + data.dump() + "\n\n");
        changed.notify_all();
    }
};

// HTTP header names are not case-sensitive, so the comparison is not either. The first match wins,
// and "" means absent or empty.
std::string MastodonPeer::LoggedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return "";
}

// Gives the decoded value of the first query parameter with this name, or "" when there is none.
std::string MastodonPeer::LoggedRequest::query_value(const std::string& key) const {
    return first(query, key);
}

// Picks TLS or plain HTTP by whether a certificate file is given, then registers the gate and the
// routes. Nothing listens until start(). The handlers capture this, so the object has to stay
// where it is and outlive the server thread.
MastodonPeer::MastodonPeer(Options options) : state_(std::make_unique<State>()) {
    auto& s = *state_;
    if (!options.cert_file.empty()) {
        s.server = std::make_unique<httplib::SSLServer>(options.cert_file.c_str(),
                                                        options.key_file.c_str());
        s.tls = true;
    } else {
        s.server = std::make_unique<httplib::Server>();
    }
    auto& server = *s.server;
    // An open user stream or a held request keeps its worker thread busy the whole time. With
    // sixteen workers, that many blocked at once would leave none for other requests. The server
    // takes ownership of the pool.
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Runs before any route is chosen. A held request is therefore not logged until it is
    // released, and one failed here never reaches the log.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(state_->m);
        if (state_->held.count(req.path)) {
            ++state_->waiting;
            // Waiting gives up m, so other requests and release_path can go on. The stopping test
            // lets shutdown through even when the path is still held.
            state_->changed.wait(lock,
                                 [&] { return state_->stopping || !state_->held.count(req.path); });
            --state_->waiting;
        }
        // Looked up after the wait, so a failure set while the request was held applies to it on
        // release. The path must match exactly; the query is not part of it.
        const auto failing = state_->failing.find(req.path);
        if (failing == state_->failing.end()) return httplib::Server::HandlerResponse::Unhandled;
        res.status = failing->second.first;
        // An empty second value means that no Retry-After header is sent.
        if (!failing->second.second.empty()) res.set_header("Retry-After", failing->second.second);
        res.set_content(R"({"error":"Something went wrong on our end."})", "application/json");
        return httplib::Server::HandlerResponse::Handled;
    });

    // Every request is logged before it is answered.
    auto logged = [this](const httplib::Request& req, const Body* read = nullptr) {
        // Builds a record of its own and returns a copy, so handlers can read the query and form
        // without the lock. It takes m at the end, so it must be called before the handler locks.
        LoggedRequest entry;
        entry.method = req.method;
        entry.path = req.path;
        // The query is parsed from the raw target by parse_fields, so repeated keys keep the order
        // in which they were sent.
        const auto q = req.target.find('?');
        if (q != std::string::npos) entry.query = parse_fields(req.target.substr(q + 1));
        for (const auto& [k, v] : req.headers) entry.headers.emplace_back(k, v);
        entry.content_type = req.get_header_value("Content-Type");
        entry.body = req.body;
        if (entry.content_type.rfind("application/x-www-form-urlencoded", 0) == 0)
            entry.form = parse_fields(req.body);
        // Given by routes that used a content reader; the body then comes from what read_body
        // collected.
        if (read) {
            entry.body = read->raw;
            if (entry.content_type.rfind("application/x-www-form-urlencoded", 0) == 0)
                entry.form = parse_fields(read->raw);
            for (const auto& part : read->parts) {
                // The name of each part is logged, but only parts without a file name become form
                // fields. The content of an uploaded file does not enter the log.
                entry.parts.push_back(part.name);
                if (part.filename.empty()) entry.form.emplace_back(part.name, part.content);
            }
        }
        std::lock_guard lock(state_->m);
        state_->log.push_back(entry);
        return entry;
    };
    // Sets status and body together; 200 unless a route passes another code.
    auto json = [](httplib::Response& res, const Json& value, int status = 200) {
        res.status = status;
        res.set_content(value.dump(), "application/json; charset=utf-8");
    };
    auto error = [json](httplib::Response& res, int status, const std::string& text) {
        json(res, Json{{"error", text}}, status);
    };
    // The account a request's bearer token names; "" when none.
    auto who = [this](const httplib::Request& req) {
        // Looks up what follows "Bearer ", which is seven characters long. It locks m, so it
        // cannot be used inside a handler's locked section.
        const std::string auth = req.get_header_value("Authorization");
        if (auth.rfind("Bearer ", 0) != 0) return std::string();
        std::lock_guard lock(state_->m);
        const auto it = state_->tokens.find(auth.substr(7));
        return it == state_->tokens.end() ? std::string() : it->second;
    };
    // max_id paging over items newest first.
    auto page = [](std::vector<Json> items, const LoggedRequest& r) {
        // Newest first by numeric id. With ids 101 to 125 and no parameters the page holds 125
        // down to 106; asking again with max_id=106 gives 105 down to 101, since max_id itself is
        // left out.
        std::sort(items.begin(), items.end(),
                  [](const Json& a, const Json& b) { return id_number(a) > id_number(b); });
        const std::string max_id = r.query_value("max_id");
        int limit = 20;
        // Limits outside the range are pulled in, not refused: 0 becomes 1 and 100 becomes 40.
        if (!r.query_value("limit").empty())
            limit = std::clamp(std::stoi(r.query_value("limit")), 1, 40);
        Json out = Json::array();
        for (const auto& item : items) {
            if (!max_id.empty() && id_number(item) >= std::stoll(max_id)) continue;
            if (int(out.size()) >= limit) break;
            out.push_back(item);
        }
        return out;
    };
    // Offset pages with a Link header to the next one.
    auto link_page = [this](const std::vector<Json>& items, const LoggedRequest& r,
                            httplib::Response& res) {
        // Pages by position, in the order given. With 100 rows and the default limit of 40 the
        // offsets are 0, 40 and 80; at 80 the sum 120 is not below 100, so the last page has no
        // Link header, which tells the client to stop.
        int limit = 40;
        if (!r.query_value("limit").empty())
            limit = std::clamp(std::stoi(r.query_value("limit")), 1, 80);
        const int offset = r.query_value("offset").empty() ? 0 : std::stoi(r.query_value("offset"));
        Json out = Json::array();
        for (int i = offset; i < int(items.size()) && int(out.size()) < limit; ++i)
            out.push_back(items[size_t(i)]);
        if (offset + limit < int(items.size())) {
            // When foreign_next_ is set it replaces the computed address of the next page, so a
            // client can be shown a next link that this server did not build.
            const std::string next = foreign_next_.empty()
                                         ? url() + r.path + "?limit=" + std::to_string(limit) +
                                               "&offset=" + std::to_string(offset + limit)
                                         : foreign_next_;
            // The header holds two links, so a client has to choose by rel and not by position.
            // The prev link leads back to the start of the list.
            res.set_header("Link", "<" + next + ">; rel=\"next\", <" + url() + r.path +
                                       "?limit=" + std::to_string(limit) + ">; rel=\"prev\"");
        }
        return out;
    };
    // Writes the 401 itself and returns "" when the token is missing or unknown; a caller then has
    // to return at once so as not to overwrite that answer. Like who, it needs m to be free.
    auto authorised = [who, error](const httplib::Request& req, httplib::Response& res) {
        const std::string id = who(req);
        if (id.empty()) error(res, 401, "The access token is invalid");
        return id;
    };

    // ---- OAuth ----
    server.Post("/api/v1/apps", [this, logged, json, error](const httplib::Request& req,
                                                            httplib::Response& res) {
        const auto r = logged(req);
        if (first(r.form, "client_name").empty() || first(r.form, "redirect_uris").empty())
            return error(res, 422, "Validation failed");
        std::lock_guard lock(state_->m);
        // Three ids are drawn in turn: on a fresh server the first app gets client-101, secret-102
        // and the id "103".
        const std::string id = "client-" + state_->new_id();
        const std::string secret = "secret-" + state_->new_id();
        state_->apps[id] = secret;
        json(res, Json{{"id", state_->new_id()},
                       {"name", first(r.form, "client_name")},
                       {"redirect_uri", first(r.form, "redirect_uris")},
                       {"client_id", id},
                       {"client_secret", secret}});
    });
    server.Get("/oauth/authorize",
               [this, logged](const httplib::Request& req, httplib::Response& res) {
                   const auto r = logged(req);
                   std::lock_guard lock(state_->m);
                   // Only a client registered through /api/v1/apps gets a code. There is no
                   // sign-in step: the page shows the code straight away.
                   if (!state_->apps.count(r.query_value("client_id"))) {
                       res.status = 400;
                       res.set_content("<p>Unknown client</p>", "text/html");
                       return;
                   }
                   const std::string code = "code" + state_->new_id();
                   state_->codes[code] = r.query_value("client_id");
                   // Kept so that last_authorization_code can return it without reading the page.
                   state_->last_code = code;
                   res.set_content(
                       "<html><body><h1>Authorization code</h1><p>Copy this code and paste it "
                       "into the application.</p><input class=\"oauth-code\" readonly value=\"" +
                           code + "\"></body></html>",
                       "text/html; charset=utf-8");
               });
    server.Post("/oauth/token",
                [this, logged, json, error](const httplib::Request& req, httplib::Response& res) {
                    const auto r = logged(req);
                    std::lock_guard lock(state_->m);
                    const std::string code = first(r.form, "code");
                    const auto it = state_->codes.find(code);
                    const std::string client = first(r.form, "client_id");
                    // The code must exist, must have been given to this client, and the secret
                    // must fit. The order matters: the secret is looked up only once the client is
                    // known to match the code.
                    if (it == state_->codes.end() || it->second != client ||
                        state_->apps[client] != first(r.form, "client_secret"))
                        return error(res, 400, "invalid_grant");
                    // A code works once. It is removed only after the checks pass, so a request
                    // with a wrong secret does not use it up.
                    state_->codes.erase(it);
                    // With no accounts added beforehand a default one named reader is made, so
                    // that the token has an owner.
                    if (state_->accounts.empty()) {
                        const std::string id = state_->new_id();
                        state_->accounts.push_back(Json{{"id", id},
                                                        {"username", "reader"},
                                                        {"acct", "reader"},
                                                        {"display_name", "Reader"},
                                                        {"url", url() + "/@reader"}});
                    }
                    const std::string token = "token-" + state_->new_id();
                    // The token is for the account added first, whoever is meant to be signing in.
                    // A test that needs another account gets its token from issue_token.
                    state_->tokens[token] = state_->accounts.front()["id"];
                    json(res, Json{{"access_token", token},
                                   {"token_type", "Bearer"},
                                   {"scope", first(r.form, "scope")},
                                   {"created_at", 1772700000}});
                });

    // ---- the user stream ----
    server.Get("/api/v1/streaming/user",
               [this, logged, authorised](const httplib::Request& req, httplib::Response& res) {
                   logged(req);
                   const std::string me = authorised(req, res);
                   if (me.empty()) return;
                   // Held by the list and by both callbacks below, since the callbacks run after
                   // this handler has returned.
                   auto stream = std::make_shared<State::Stream>();
                   stream->account_id = me;
                   {
                       // From here on the stream receives events. Those made earlier are not
                       // replayed.
                       std::lock_guard lock(state_->m);
                       state_->streams.push_back(stream);
                   }
                   // Wakes whoever waits on the condition variable, now that the list of streams
                   // has changed.
                   state_->changed.notify_all();
                   res.set_chunked_content_provider(
                       "text/event-stream",
                       [this, stream](size_t, httplib::DataSink& sink) {
                           std::unique_lock lock(state_->m);
                           // Ends early for an event or a shutdown, otherwise after heartbeat_.
                           // The library calls this function again and again for as long as the
                           // response stays open.
                           state_->changed.wait_for(lock, heartbeat_, [&] {
                               return !stream->chunks.empty() || state_->stopping || stream->closed;
                           });
                           // Tested before the queue, so events still waiting when the server
                           // stops are not sent.
                           if (state_->stopping || stream->closed) {
                               sink.done();
                               return false;
                           }
                           // A line that starts with a colon is a comment in an event stream. It
                           // is sent when the wait ran out with no event, which keeps the
                           // connection busy and lets a closed one be noticed.
                           std::string chunk = ":thump\n";
                           if (!stream->chunks.empty()) {
                               chunk = std::move(stream->chunks.front());
                               stream->chunks.pop_front();
                           }
                           // Writing can block on a slow client, so m is released first; the chunk
                           // has already been moved out of the queue.
                           lock.unlock();
                           return sink.write(chunk.data(), chunk.size());
                       },
                       [this, stream](bool) {
                           // Runs when the response is over, for whatever reason. open_streams()
                           // goes down only at this point.
                           std::lock_guard lock(state_->m);
                           auto& list = state_->streams;
                           list.erase(std::remove(list.begin(), list.end(), stream), list.end());
                       });
               });

    // ---- accounts ----
    server.Get(
        "/api/v1/accounts/verify_credentials",
        [this, logged, json, authorised](const httplib::Request& req, httplib::Response& res) {
            logged(req);
            const std::string me = authorised(req, res);
            if (me.empty()) return;
            // account_json locks m itself, which is why no lock is held here.
            json(res, account_json(me));
        });
    server.Patch(
        "/api/v1/accounts/update_credentials",
        [this, logged, json, authorised](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
            // The body has to be read first, because logging takes the form fields from it.
            const Body body = read_body(req, reader);
            const auto r = logged(req, &body);
            const std::string me = authorised(req, res);
            if (me.empty()) return;
            std::lock_guard lock(state_->m);
            Json* account = state_->find_account(me);
            const std::string name = first(r.form, "display_name");
            // An empty or missing name leaves the old one, while the note is replaced in any case:
            // leaving it out clears it.
            if (account && !name.empty()) (*account)["display_name"] = name;
            if (account) (*account)["note"] = first(r.form, "note");
            // Profile fields come as fields_attributes[<i>][name] and [value], in order.
            Json fields = Json::array();
            for (size_t i = 0;; ++i) {
                // The closing bracket belongs to the prefix, so index 1 does not match
                // fields_attributes[10]. Counting stops at the first index with no key at all:
                // fields 0 and 2 without 1 keep only field 0.
                const std::string prefix = "fields_attributes[" + std::to_string(i) + "]";
                bool found = false;
                for (const auto& [key, value] : r.form) found = found || key.rfind(prefix, 0) == 0;
                if (!found) break;
                fields.push_back(Json{{"name", first(r.form, prefix + "[name]")},
                                      {"value", first(r.form, prefix + "[value]")}});
            }
            // With no fields sent, the stored ones stay as they are.
            if (account && !fields.empty()) (*account)["fields"] = fields;
            json(res, account ? *account : Json::object());
        });
    server.Get("/api/v1/accounts/lookup",
               [this, logged, json, error](const httplib::Request& req, httplib::Response& res) {
                   const auto r = logged(req);
                   // Leading @ signs are dropped, so @reader and reader find the same account. No
                   // token is needed, and an account of another server gives the 404.
                   std::string acct = r.query_value("acct");
                   while (!acct.empty() && acct[0] == '@') acct.erase(0, 1);
                   std::lock_guard lock(state_->m);
                   for (const auto& account : state_->accounts)
                       if (account["acct"] == acct && !state_->remote.count(account["id"]))
                           return json(res, account);
                   error(res, 404, "Record not found");
               });
    server.Get(
        "/api/v1/accounts/relationships",
        [this, logged, json, authorised](const httplib::Request& req, httplib::Response& res) {
            const auto r = logged(req);
            const std::string me = authorised(req, res);
            if (me.empty()) return;
            Json out = Json::array();
            std::lock_guard lock(state_->m);
            // Answers one row for each id asked for, in that order, even when no such account
            // exists. Boosts count as shown only while the account is followed and not listed in
            // hidden_boosts.
            for (const auto& id : all(r.query, "id[]"))
                out.push_back(Json{{"id", id},
                                   {"following", state_->follows[me].count(id) > 0},
                                   {"followed_by", state_->follows[id].count(me) > 0},
                                   {"showing_reblogs", state_->follows[me].count(id) > 0 &&
                                                           !state_->hidden_boosts[me].count(id)}});
            json(res, out);
        });
    server.Get(R"(/api/v1/accounts/([^/]+)/statuses)",
               [this, logged, json, page](const httplib::Request& req, httplib::Response& res) {
                   const auto r = logged(req);
                   const std::string id = req.matches[1];
                   std::vector<Json> mine;
                   std::lock_guard lock(state_->m);
                   // pinned=true keeps only statuses whose pinned flag is set; a status that was
                   // never pinned has no such key and counts as false.
                   for (const auto& status : state_->statuses)
                       if (status["account"]["id"] == id &&
                           (r.query_value("pinned") != "true" || status.value("pinned", false)))
                           mine.push_back(status);
                   json(res, page(mine, r));
               });
    server.Get(
        R"(/api/v1/accounts/([^/]+)/(following|followers))",
        [this, logged, json, link_page](const httplib::Request& req, httplib::Response& res) {
            const auto r = logged(req);
            const std::string id = req.matches[1];
            const bool following = req.matches[2] == "following";
            std::vector<Json> people;
            std::lock_guard lock(state_->m);
            for (const auto& account : state_->accounts) {
                const std::string other = account["id"];
                // Both directions come from the one follows map: following asks whether this
                // account follows the other, followers whether the other follows this one.
                if (following ? state_->follows[id].count(other) : state_->follows[other].count(id))
                    people.push_back(account);
            }
            json(res, link_page(people, r, res));
        });
    server.Post(
        R"(/api/v1/accounts/([^/]+)/(follow|unfollow|mute|unmute|block|unblock))",
        [this, logged, json, authorised](const httplib::Request& req, httplib::Response& res) {
            const auto r = logged(req);
            const std::string me = authorised(req, res);
            if (me.empty()) return;
            const std::string id = req.matches[1];
            std::lock_guard lock(state_->m);
            // A follow again only changes its reblogs setting, which it keeps when not given.
            if (req.matches[2] == "follow") {
                state_->follows[me].insert(id);
                const std::string reblogs = first(r.form, "reblogs");
                if (reblogs == "false") state_->hidden_boosts[me].insert(id);
                if (reblogs == "true") state_->hidden_boosts[me].erase(id);
            }
            // The boost setting goes with the follow, so following the account again later starts
            // with boosts shown.
            if (req.matches[2] == "unfollow") {
                state_->follows[me].erase(id);
                state_->hidden_boosts[me].erase(id);
            }
            // Read after the change, so the answer shows the new relation. Mute and block
            // requests, and their opposites, store nothing and report the follow as it stands.
            const bool following = state_->follows[me].count(id) > 0;
            json(res, Json{{"id", id},
                           {"following", following},
                           {"showing_reblogs", following && !state_->hidden_boosts[me].count(id)}});
        });
    // Handlers are tried in the order registered, and this pattern also fits verify_credentials,
    // lookup and relationships. It has to stay below those routes, or they would be read as
    // account ids.
    server.Get(R"(/api/v1/accounts/([^/]+))",
               [this, logged, json, error](const httplib::Request& req, httplib::Response& res) {
                   logged(req);
                   // Comes back as an empty object for an unknown id, which the next test turns
                   // into the 404. It locks m, so no lock may be held here.
                   const Json account = account_json(req.matches[1]);
                   if (account.empty()) return error(res, 404, "Record not found");
                   json(res, account);
               });

    // ---- timelines ----
    auto statuses_where = [this](const std::function<bool(const Json&)>& keep) {
        // Copies the matches and releases the lock on return, so page sorts with m free. Do not
        // call it from a section that holds m.
        std::vector<Json> out;
        std::lock_guard lock(state_->m);
        for (const auto& status : state_->statuses)
            if (keep(status)) out.push_back(status);
        return out;
    };
    server.Get("/api/v1/timelines/home", [logged, json, page, authorised, statuses_where](
                                             const httplib::Request& req, httplib::Response& res) {
        // Shows each status that is not direct to whoever holds a valid token; follows and lists
        // play no part.
        const auto r = logged(req);
        if (authorised(req, res).empty()) return;
        json(res,
             page(statuses_where([](const Json& s) { return s["visibility"] != "direct"; }), r));
    });
    server.Get("/api/v1/timelines/public", [logged, json, page, statuses_where](
                                               const httplib::Request& req,
                                               httplib::Response& res) {
        // Needs no token and leaves out statuses of any visibility other than public.
        const auto r = logged(req);
        json(res,
             page(statuses_where([](const Json& s) { return s["visibility"] == "public"; }), r));
    });
    server.Get(R"(/api/v1/timelines/tag/([^/]+))", [logged, json, page, statuses_where](
                                                       const httplib::Request& req,
                                                       httplib::Response& res) {
        const auto r = logged(req);
        // A plain text search in the content, with letter case kept: the tag cat also finds a
        // status with #cats, but not one with #Cat.
        const std::string tag = "#" + std::string(req.matches[1]);
        json(res, page(statuses_where([&](const Json& s) {
                           return s["content"].get<std::string>().find(tag) != std::string::npos;
                       }),
                       r));
    });
    server.Get("/api/v1/trends/statuses", [logged, json, page, statuses_where](
                                              const httplib::Request& req, httplib::Response& res) {
        // Trending statuses are the same selection as the public timeline, newest first, with no
        // ranking.
        const auto r = logged(req);
        json(res,
             page(statuses_where([](const Json& s) { return s["visibility"] == "public"; }), r));
    });
    server.Get("/api/v1/notifications", [this, logged, json, page, authorised](
                                            const httplib::Request& req, httplib::Response& res) {
        const auto r = logged(req);
        const std::string me = authorised(req, res);
        if (me.empty()) return;
        const auto types = all(r.query, "types[]");
        const auto excluded = all(r.query, "exclude_types[]");
        std::vector<Json> mine;
        std::lock_guard lock(state_->m);
        for (const auto& n : state_->notifications) {
            // The account is looked up by notification id, so each user sees only what was sent to
            // them through notify().
            if (state_->notification_owner[n["id"]] != me) continue;
            const std::string type = n["type"];
            // An empty types[] list lets all types through. Exclusion is tested after it, so a
            // type named in both lists is left out.
            if (!types.empty() && std::find(types.begin(), types.end(), type) == types.end())
                continue;
            if (std::find(excluded.begin(), excluded.end(), type) != excluded.end()) continue;
            mine.push_back(n);
        }
        json(res, page(mine, r));
    });
    server.Get("/api/v1/conversations", [this, logged, json, page, authorised](
                                            const httplib::Request& req, httplib::Response& res) {
        const auto r = logged(req);
        if (authorised(req, res).empty()) return;
        std::vector<Json> conversations;
        std::lock_guard lock(state_->m);
        // Each direct status forms a conversation of its own, with the id of the status, so max_id
        // paging works on it as well. Who wrote it or who asks makes no difference.
        for (const auto& status : state_->statuses)
            if (status["visibility"] == "direct")
                conversations.push_back(Json{{"id", status["id"]},
                                             {"unread", true},
                                             {"accounts", Json::array({status["account"]})},
                                             {"last_status", status}});
        json(res, page(conversations, r));
    });
    // The captured kind points at a string literal, which lives as long as the program, so the
    // handler can still read it after this loop has ended.
    for (const char* kind : {"bookmarks", "favourites"}) {
        server.Get(std::string("/api/v1/") + kind,
                   [this, kind, logged, json, page, authorised](const httplib::Request& req,
                                                                httplib::Response& res) {
                       const auto r = logged(req);
                       const std::string me = authorised(req, res);
                       if (me.empty()) return;
                       std::vector<Json> marked;
                       std::lock_guard lock(state_->m);
                       // Indexing creates an empty set for an account that has marked nothing, so
                       // the answer is then an empty array.
                       auto& set = std::string(kind) == "bookmarks" ? state_->bookmarks[me]
                                                                    : state_->favourites[me];
                       for (const auto& status : state_->statuses)
                           if (set.count(status["id"])) marked.push_back(status);
                       json(res, page(marked, r));
                   });
    }
    // Five list routes share one handler, which tells them apart by the logged path. None of them
    // asks for a token.
    for (const char* path : {"/api/v1/blocks", "/api/v1/mutes", "/api/v1/followed_tags",
                             "/api/v1/trends/tags", "/api/v1/trends/links"}) {
        server.Get(path, [this, logged, json, link_page](const httplib::Request& req,
                                                         httplib::Response& res) {
            const auto r = logged(req);
            std::vector<Json> rows;
            std::lock_guard lock(state_->m);
            // An empty list set through set_trending_tags is answered as empty; only when nothing
            // was set do tag0 to tag4 appear. Followed tags are those five in either case, and
            // blocks and mutes answer with the stored accounts.
            if (r.path == "/api/v1/trends/tags" && state_->trending_tags)
                rows = *state_->trending_tags;
            else if (r.path == "/api/v1/trends/tags" || r.path == "/api/v1/followed_tags")
                for (int i = 0; i < 5; ++i)
                    rows.push_back(Json{{"name", "tag" + std::to_string(i)},
                                        {"url", url() + "/tags/tag" + std::to_string(i)},
                                        {"history", Json::array({{{"uses", "3"}}})}});
            else if (r.path == "/api/v1/trends/links")
                rows.push_back(Json{{"title", "A link"}, {"url", "https://news.test/a"}});
            else
                rows = state_->accounts;
            json(res, link_page(rows, r, res));
        });
    }
    server.Get("/api/v1/scheduled_statuses",
               [this, logged, json, page](const httplib::Request& req, httplib::Response& res) {
                   const auto r = logged(req);
                   // The rows carry ids from the common counter, so page orders them newest first
                   // like statuses.
                   std::lock_guard lock(state_->m);
                   json(res, page(state_->scheduled, r));
               });
    server.Delete(R"(/api/v1/scheduled_statuses/([^/]+))",
                  [logged, json](const httplib::Request& req, httplib::Response& res) {
                      logged(req);
                      json(res, Json::object());
                  });

    // ---- lists and filters ----
    server.Get("/api/v1/lists",
               [this, logged, json](const httplib::Request& req, httplib::Response& res) {
                   logged(req);
                   // There is one set of lists for the whole server, not one for each account, and
                   // no token is asked for.
                   std::lock_guard lock(state_->m);
                   json(res, Json(state_->lists));
               });
    server.Post("/api/v1/lists",
                [this, logged, json](const httplib::Request& req, httplib::Response& res) {
                    const auto r = logged(req);
                    std::lock_guard lock(state_->m);
                    // Form values are text, so exclusive is true only for the exact word "true";
                    // anything else, or leaving it out, gives false.
                    Json list{{"id", state_->new_id()},
                              {"title", first(r.form, "title")},
                              {"replies_policy", first(r.form, "replies_policy")},
                              {"exclusive", first(r.form, "exclusive") == "true"}};
                    state_->lists.push_back(list);
                    json(res, list);
                });
    server.Put(R"(/api/v1/lists/([^/]+))",
               [this, logged, json, error](const httplib::Request& req, httplib::Response& res) {
                   const auto r = logged(req);
                   std::lock_guard lock(state_->m);
                   for (auto& list : state_->lists)
                       if (list["id"] == req.matches[1]) {
                           // All three fields are overwritten from the form, so one that is left
                           // out becomes empty or false instead of keeping its value.
                           list["title"] = first(r.form, "title");
                           list["replies_policy"] = first(r.form, "replies_policy");
                           list["exclusive"] = first(r.form, "exclusive") == "true";
                           return json(res, list);
                       }
                   error(res, 404, "Record not found");
               });
    server.Delete(R"(/api/v1/lists/([^/]+))", [this, logged, json](const httplib::Request& req,
                                                                   httplib::Response& res) {
        logged(req);
        std::lock_guard lock(state_->m);
        auto& lists = state_->lists;
        // Deleting an unknown id removes nothing and still answers with an empty object.
        lists.erase(std::remove_if(lists.begin(), lists.end(),
                                   [&](const Json& l) { return l["id"] == req.matches[1]; }),
                    lists.end());
        json(res, Json::object());
    });
    server.Get(R"(/api/v1/lists/([^/]+)/accounts)",
               [this, logged, json](const httplib::Request& req, httplib::Response& res) {
                   logged(req);
                   Json members = Json::array();
                   std::lock_guard lock(state_->m);
                   // Ids that belong to no account are passed over, since members are stored
                   // without checking that they exist.
                   for (const auto& id : state_->list_members[req.matches[1]])
                       if (Json* account = state_->find_account(id)) members.push_back(*account);
                   json(res, members);
               });
    // Serves both adding and removing, which differ only in the request method.
    auto change_members = [this, logged, json](const httplib::Request& req,
                                               httplib::Response& res) {
        const auto r = logged(req);
        std::lock_guard lock(state_->m);
        auto& members = state_->list_members[req.matches[1]];
        for (const auto& id : all(r.form, "account_ids[]")) {
            // Removing first keeps a member from appearing twice: posting 101 to [101, 102] gives
            // [102, 101]. For a delete this is the whole job, and an id that is not in the list
            // does no harm.
            members.erase(std::remove(members.begin(), members.end(), id), members.end());
            if (r.method == "POST") members.push_back(id);
        }
        json(res, Json::object());
    };
    server.Post(R"(/api/v1/lists/([^/]+)/accounts)", change_members);
    server.Delete(R"(/api/v1/lists/([^/]+)/accounts)", change_members);
    server.Get(R"(/api/v1/timelines/list/([^/]+))",
               [this, logged, json, page](const httplib::Request& req, httplib::Response& res) {
                   const auto r = logged(req);
                   std::vector<Json> out;
                   std::lock_guard lock(state_->m);
                   // Only members' own statuses are picked, by author id. An unknown list has no
                   // members and gives an empty page.
                   const auto& members = state_->list_members[req.matches[1]];
                   for (const auto& status : state_->statuses)
                       if (std::find(members.begin(), members.end(), status["account"]["id"]) !=
                           members.end())
                           out.push_back(status);
                   json(res, page(out, r));
               });
    server.Get("/api/v2/filters",
               [this, logged, json](const httplib::Request& req, httplib::Response& res) {
                   logged(req);
                   std::lock_guard lock(state_->m);
                   json(res, Json(state_->filters));
               });
    server.Post("/api/v2/filters", [this, logged, json](const httplib::Request& req,
                                                        httplib::Response& res) {
        const auto r = logged(req);
        std::lock_guard lock(state_->m);
        Json keywords = Json::array();
        // Only the keyword at index 0 is read. Without it the filter is stored with an empty
        // keywords array.
        if (!first(r.form, "keywords_attributes[0][keyword]").empty())
            keywords.push_back(Json{
                {"keyword", first(r.form, "keywords_attributes[0][keyword]")},
                {"whole_word", first(r.form, "keywords_attributes[0][whole_word]") == "true"}});
        Json filter{{"id", state_->new_id()},
                    {"title", first(r.form, "title")},
                    {"context", all(r.form, "context[]")},
                    {"filter_action", first(r.form, "filter_action")},
                    {"keywords", keywords}};
        state_->filters.push_back(filter);
        json(res, filter);
    });
    server.Delete(R"(/api/v2/filters/([^/]+))",
                  [logged, json](const httplib::Request& req, httplib::Response& res) {
                      logged(req);
                      json(res, Json::object());
                  });

    // ---- the server ----
    server.Get("/api/v2/instance",
               [this, logged, json](const httplib::Request& req, httplib::Response& res) {
                   logged(req);
                   // set_instance can replace this from the test's thread, so reading it needs the
                   // lock too.
                   std::lock_guard lock(state_->m);
                   json(res, state_->instance);
               });

    // ---- statuses ----
    server.Post("/api/v1/statuses", [this, logged, json, error, authorised](
                                        const httplib::Request& req, httplib::Response& res) {
        // This handler locks m in short sections, because authorised and post_as lock it
        // themselves.
        const auto r = logged(req);
        const std::string me = authorised(req, res);
        if (me.empty()) return;
        // A status with no text is accepted when at least one media id comes with it.
        if (first(r.form, "status").empty() && all(r.form, "media_ids[]").empty())
            return error(res, 422, "Validation failed: Text can't be blank");
        // As Mastodon does, a repeated Idempotency-Key of the account answers with
        // the status it made the first time.
        const std::string key = r.header("Idempotency-Key");
        // The account is part of the key, so two accounts may use the same Idempotency-Key. A
        // header value cannot contain a newline, which keeps the two halves apart. An empty string
        // means that no key was sent.
        const std::string once = key.empty() ? "" : me + "\n" + key;
        if (!once.empty()) {
            std::lock_guard lock(state_->m);
            // If the earlier status has been deleted since, the search finds nothing and a new
            // status is made.
            const auto made = state_->idempotent.find(once);
            if (made != state_->idempotent.end())
                if (const Json* earlier = state_->find_status(made->second))
                    return json(res, *earlier);
        }
        // A scheduled status goes only into the scheduled list: it is not in any timeline and no
        // stream is told of it. The answer holds its text and visibility under params, not as a
        // status.
        if (!first(r.form, "scheduled_at").empty()) {
            std::lock_guard lock(state_->m);
            Json scheduled{
                {"id", state_->new_id()},
                {"scheduled_at", first(r.form, "scheduled_at")},
                {"params",
                 {{"text", first(r.form, "status")}, {"visibility", first(r.form, "visibility")}}},
                {"media_attachments", Json::array()}};
            state_->scheduled.push_back(scheduled);
            return json(res, scheduled);
        }
        // Must run with m free, since post_as takes it. Visibility falls back to public when the
        // form gives none.
        Json status =
            post_as(me, first(r.form, "status"),
                    first(r.form, "visibility").empty() ? "public" : first(r.form, "visibility"));
        const auto options = all(r.form, "poll[options][]");
        std::lock_guard lock(state_->m);
        // post_as returned a copy, so later edits have to go to the stored status. It may be gone
        // by now if another request deleted it between the two locks, hence the null tests that
        // follow.
        Json* stored = state_->find_status(status["id"]);
        // A poll is made as soon as one option is sent; each option starts with no votes.
        if (!options.empty() && stored) {
            Json poll_options = Json::array();
            for (const auto& title : options)
                poll_options.push_back({{"title", title}, {"votes_count", 0}});
            (*stored)["poll"] = Json{{"id", state_->new_id()},
                                     {"options", poll_options},
                                     {"multiple", first(r.form, "poll[multiple]") == "true"},
                                     {"expired", false}};
        }
        if (stored && !first(r.form, "in_reply_to_id").empty()) {
            (*stored)["in_reply_to_id"] = first(r.form, "in_reply_to_id");
            // As a server does, the reply names the account it answers.
            const Json* parent = state_->find_status(first(r.form, "in_reply_to_id"));
            // An unknown parent id is still kept as in_reply_to_id, but the account id then stays
            // null.
            if (parent && (*parent)["account"].contains("id"))
                (*stored)["in_reply_to_account_id"] = (*parent)["account"]["id"];
        }
        // Recorded before the scripted failure below: a client that gets the error and repeats the
        // same key then receives this status, not a second one.
        if (!once.empty()) state_->idempotent[once] = status["id"].get<std::string>();
        // Set by fail_once_after_storing. The status is already stored, so the client sees an
        // error for a post that did succeed. The entry is erased, so the next post is answered
        // normally.
        if (const auto after = state_->fail_after.find(req.path);
            after != state_->fail_after.end()) {
            const int code = after->second;
            state_->fail_after.erase(after);
            return error(res, code, "Something went wrong on our end.");
        }
        json(res, stored ? *stored : status);
    });
    server.Get(R"(/api/v1/statuses/([^/]+)/context)",
               [this, logged, json](const httplib::Request& req, httplib::Response& res) {
                   logged(req);
                   Json descendants = Json::array();
                   std::lock_guard lock(state_->m);
                   // Finds direct replies only, oldest first. A reply to a reply is not included,
                   // and ancestors are given as an empty array.
                   for (const auto& status : state_->statuses)
                       if (status.value("in_reply_to_id", Json()) == req.matches[1])
                           descendants.push_back(status);
                   json(res, Json{{"ancestors", Json::array()}, {"descendants", descendants}});
               });
    server.Get(R"(/api/v1/statuses/([^/]+)/(reblogged_by|favourited_by))",
               [this, logged, json](const httplib::Request& req, httplib::Response& res) {
                   logged(req);
                   std::lock_guard lock(state_->m);
                   Json people = Json::array();
                   // The two lists have different sources: boosts are statuses of their own that
                   // carry the original, while favourites are id sets kept for each account.
                   if (req.matches[2] == "reblogged_by") {
                       // The boosters are the authors of the boosts carrying the status.
                       for (const auto& status : state_->statuses)
                           if (status.contains("reblog") && status["reblog"].is_object() &&
                               status["reblog"]["id"] == req.matches[1].str())
                               people.push_back(status["account"]);
                   } else {
                       for (const auto& [who, set] : state_->favourites)
                           if (set.count(req.matches[1]))
                               people.push_back(*state_->find_account(who));
                   }
                   json(res, people);
               });
    server.Post(
        R"(/api/v1/statuses/([^/]+)/(favourite|unfavourite|reblog|unreblog|bookmark|unbookmark|pin|unpin|mute))",
        [this, logged, json, error, authorised](const httplib::Request& req,
                                                httplib::Response& res) {
            logged(req);
            const std::string me = authorised(req, res);
            if (me.empty()) return;
            std::lock_guard lock(state_->m);
            Json* status = state_->find_status(req.matches[1]);
            if (!status) return error(res, 404, "Record not found");
            // The marks are sets, so repeating an action changes nothing more. They do not show in
            // the returned status: among these actions only pin and unpin alter its JSON.
            const std::string action = req.matches[2];
            if (action == "favourite") state_->favourites[me].insert(req.matches[1]);
            if (action == "unfavourite") state_->favourites[me].erase(req.matches[1]);
            if (action == "bookmark") state_->bookmarks[me].insert(req.matches[1]);
            if (action == "unbookmark") state_->bookmarks[me].erase(req.matches[1]);
            if (action == "pin" || action == "unpin") (*status)["pinned"] = action == "pin";
            json(res, *status);
        });
    server.Get(R"(/api/v1/statuses/([^/]+))", [this, logged, json, error](
                                                  const httplib::Request& req,
                                                  httplib::Response& res) {
        logged(req);
        std::lock_guard lock(state_->m);
        Json* status = state_->find_status(req.matches[1]);
        if (!status) return error(res, 404, "Record not found");
        // Counts reads of this one status and adds the quote on the last of them. With a count of
        // 2 the first read answers without the quote and the second already includes it, after
        // which the entry is dropped.
        const auto quote = state_->quote_reads.find(req.matches[1]);
        if (quote != state_->quote_reads.end() && --quote->second.first == 0) {
            (*status)["quote"] = {{"state", "accepted"}, {"quoted_status", quote->second.second}};
            state_->quote_reads.erase(quote);
        }
        json(res, *status);
    });
    server.Put(R"(/api/v1/statuses/([^/]+))",
               [this, logged, json, error](const httplib::Request& req, httplib::Response& res) {
                   // The text is wrapped in a paragraph as in post_as. The content warning is
                   // taken from the form each time, so leaving it out clears it.
                   const auto r = logged(req);
                   std::lock_guard lock(state_->m);
                   Json* status = state_->find_status(req.matches[1]);
                   if (!status) return error(res, 404, "Record not found");
                   (*status)["content"] = "<p>" + first(r.form, "status") + "</p>";
                   (*status)["spoiler_text"] = first(r.form, "spoiler_text");
                   json(res, *status);
               });
    server.Delete(R"(/api/v1/statuses/([^/]+))", [this, logged, json](const httplib::Request& req,
                                                                      httplib::Response& res) {
        logged(req);
        std::lock_guard lock(state_->m);
        auto& list = state_->statuses;
        // An unknown id gives the same empty object. No stream hears of the deletion; a test sends
        // that event with stream_delete.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const Json& s) { return s["id"] == req.matches[1]; }),
                   list.end());
        json(res, Json::object());
    });
    server.Post(R"(/api/v1/polls/([^/]+)/votes)",
                [logged, json](const httplib::Request& req, httplib::Response& res) {
                    const auto r = logged(req);
                    // Echoes the chosen options as the text values sent. The poll stored in the
                    // status is not touched, so its vote counts stay the same.
                    json(res, Json{{"id", std::string(req.matches[1])},
                                   {"voted", true},
                                   {"own_votes", all(r.form, "choices[]")}});
                });
    server.Post("/api/v1/reports",
                [logged, json](const httplib::Request& req, httplib::Response& res) {
                    logged(req);
                    json(res, Json{{"id", "1"}});
                });
    server.Post(R"(/api/v1/tags/([^/]+)/(follow|unfollow))",
                [logged, json](const httplib::Request& req, httplib::Response& res) {
                    logged(req);
                    // The answer follows from the address alone: the tag name and whether the
                    // action was follow.
                    json(res, Json{{"name", std::string(req.matches[1])},
                                   {"following", req.matches[2] == "follow"}});
                });

    // ---- media ----
    server.Post("/api/v2/media", [this, logged, json, error, authorised](
                                     const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
        const Body body = read_body(req, reader);
        const auto r = logged(req, &body);
        if (authorised(req, res).empty()) return;
        // Checks for a part named file. Its content and type are not looked at, and the answer
        // calls it an image whatever was sent.
        if (std::find(r.parts.begin(), r.parts.end(), "file") == r.parts.end())
            return error(res, 422, "Validation failed: File can't be blank");
        std::lock_guard lock(state_->m);
        const std::string id = state_->new_id();
        const std::string description = first(r.form, "description");
        // The same object in two forms: media has no address yet, ready has one. A missing
        // description becomes null, not an empty string.
        Json media{{"id", id},
                   {"type", "image"},
                   {"url", nullptr},
                   {"description", description.empty() ? Json() : Json(description)}};
        Json ready = media;
        ready["url"] = url() + "/media/" + id;
        // media_polls_ is copied for each upload, so each one counts down by itself. With 0 the
        // finished object is returned at once with 200; otherwise the answer is 202 with a null
        // url.
        state_->media[id] = {media_polls_, ready};
        if (media_polls_ == 0) return json(res, ready);
        json(res, media, 202);
    });
    server.Get(R"(/api/v1/media/([^/]+))",
               [this, logged, json, error](const httplib::Request& req, httplib::Response& res) {
                   logged(req);
                   std::lock_guard lock(state_->m);
                   const auto it = state_->media.find(req.matches[1]);
                   if (it == state_->media.end()) return error(res, 404, "Record not found");
                   // Each read uses up one step. With two steps the client sees 206, 206, then 200
                   // with the address, and 200 from then on.
                   if (it->second.first > 0) {
                       --it->second.first;
                       Json waiting = it->second.second;
                       waiting["url"] = nullptr;
                       return json(res, waiting, 206);
                   }
                   json(res, it->second.second);
               });

    // ---- search ----
    server.Get("/api/v2/search", [this, logged, json](const httplib::Request& req,
                                                      httplib::Response& res) {
        const auto r = logged(req);
        // Leading @ signs are dropped, so @name@domain can equal the acct of an account from
        // another server.
        std::string q = r.query_value("q");
        while (!q.empty() && q[0] == '@') q.erase(0, 1);
        const std::string type = r.query_value("type");
        const bool resolve = r.query_value("resolve") == "true";
        Json out{
            {"accounts", Json::array()}, {"statuses", Json::array()}, {"hashtags", Json::array()}};
        std::lock_guard lock(state_->m);
        if (type.empty() || type == "accounts")
            for (const auto& account : state_->accounts) {
                // An account of another server appears only with resolve=true and only for its
                // exact acct or username. A local one also matches on any part of its acct, so an
                // empty query returns all local accounts.
                const bool is_remote = state_->remote.count(account["id"]) > 0;
                if (is_remote && !resolve) continue;
                const std::string acct = account["acct"];
                if (acct == q || account["username"] == q ||
                    (!is_remote && acct.find(q) != std::string::npos))
                    out["accounts"].push_back(account);
            }
        if (type.empty() || type == "statuses")
            for (const auto& status : state_->statuses)
                if (status["url"] == q || status["uri"] == q ||
                    status["content"].get<std::string>().find(q) != std::string::npos)
                    out["statuses"].push_back(status);
        // Gives one hashtag, named exactly as the query, whether or not any status uses it.
        if (type.empty() || type == "hashtags")
            out["hashtags"].push_back(Json{{"name", q}, {"url", url() + "/tags/" + q}});
        json(res, out);
    });
}

// The handlers and the server thread use this object, so they have to be finished before its
// members are destroyed. Calling stop() by hand earlier does no harm.
MastodonPeer::~MastodonPeer() { stop(); }

// Binds on the calling thread, so a port in use is reported here as an exception. A positive port
// is taken as given, while 0 or less asks the system for a free one. It returns only when the
// server is running, so a client can connect straight after.
int MastodonPeer::start(int port) {
    auto& s = *state_;
    port_ = port > 0 ? (s.server->bind_to_port("127.0.0.1", port) ? port : -1)
                     : s.server->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no loopback port for the Mastodon peer");
    // Capturing the State by reference works because stop() joins this thread before State is
    // destroyed.
    s.thread = std::thread([&s] { s.server->listen_after_bind(); });
    // Gives up after five seconds, checking every 2 ms. The thread is stopped and joined before
    // the exception leaves, so no listener stays behind.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!s.server->is_running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            s.server->stop();
            s.thread.join();
            throw std::runtime_error("the Mastodon peer did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return port_;
}

// The order matters: held requests and streams wait on the condition variable, and the listening
// call does not return until the workers are done. So they are told to end first, then the server
// is stopped, then the thread is joined. A second call finds nothing to join.
void MastodonPeer::stop() {
    auto& s = *state_;
    {
        // Changed under the lock, so a waiter cannot test its condition and go to sleep between
        // the change and the notification.
        std::lock_guard lock(s.m);
        s.stopping = true;
    }
    s.changed.notify_all();
    if (s.server) s.server->stop();
    if (s.thread.joinable()) s.thread.join();
}

// Holds the real port only after start(). It takes no lock, which is why handlers can call it with
// m held.
std::string MastodonPeer::url() const {
    return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// The account id returned is what issue_token, post_as and notify expect. The url is built from
// the port at this moment, so accounts added before start() do not carry the real one.
std::string MastodonPeer::add_account(const std::string& username,
                                      const std::string& display_name) {
    std::lock_guard lock(state_->m);
    const std::string id = state_->new_id();
    state_->accounts.push_back(Json{{"id", id},
                                    {"username", username},
                                    {"acct", username},
                                    {"display_name", display_name},
                                    {"url", url() + "/@" + username},
                                    {"note", ""},
                                    {"followers_count", 0},
                                    {"following_count", 0},
                                    {"statuses_count", 0}});
    return id;
}

// Goes into the same list as local accounts, but acct holds the domain, as in name@domain, and the
// id is entered in remote, which changes how search and lookup treat it.
std::string MastodonPeer::add_remote_account(const std::string& username,
                                             const std::string& domain) {
    std::lock_guard lock(state_->m);
    const std::string id = state_->new_id();
    state_->accounts.push_back(Json{{"id", id},
                                    {"username", username},
                                    {"acct", username + "@" + domain},
                                    {"display_name", username},
                                    {"url", "https://" + domain + "/@" + username}});
    state_->remote.insert(id);
    return id;
}

// Skips the OAuth steps. An account may have several tokens, and the id is not checked against the
// accounts.
std::string MastodonPeer::issue_token(const std::string& account_id) {
    std::lock_guard lock(state_->m);
    const std::string token = "token-" + state_->new_id();
    state_->tokens[token] = account_id;
    return token;
}

// Requests with this token get 401 from now on. A stream that is already open goes on, because its
// token was checked only when it was opened.
void MastodonPeer::revoke_token(const std::string& token) {
    std::lock_guard lock(state_->m);
    state_->tokens.erase(token);
}

// The account is copied into the status, so later profile changes do not show in statuses already
// stored. An unknown id gives an empty account object. It locks m and returns a copy; edits must
// go through update_status or the stored entry.
MastodonPeer::Json MastodonPeer::post_as(const std::string& account_id, const std::string& text,
                                         const std::string& visibility) {
    std::lock_guard lock(state_->m);
    const std::string id = state_->new_id();
    const Json* author = state_->find_account(account_id);
    Json status{
        {"id", id},
        {"uri", url() + "/users/" + (author ? (*author)["username"].get<std::string>() : "") +
                    "/statuses/" + id},
        {"url", url() + "/@" + (author ? (*author)["username"].get<std::string>() : "") + "/" + id},
        {"created_at", now_text()},
        {"account", author ? *author : Json::object()},
        {"content", "<p>" + text + "</p>"},
        {"spoiler_text", ""},
        {"visibility", visibility},
        {"reblog", nullptr},
        {"in_reply_to_id", nullptr},
        {"in_reply_to_account_id", nullptr},
        {"mentions", Json::array()},
        {"media_attachments", Json::array()},
        {"card", nullptr},
        {"poll", nullptr},
        {"application", {{"name", "Loopback"}}},
        {"favourites_count", 0},
        {"reblogs_count", 0},
        {"replies_count", 0}};
    state_->statuses.push_back(status);
    // The update goes to each open stream except the author's own. Follows and visibility are not
    // considered here.
    for (const auto& stream : state_->streams)
        if (stream->account_id != account_id)
            stream->chunks.push_back("event: update\ndata: " + status.dump() + "\n\n");
    state_->changed.notify_all();
    return status;
}

// Applies to each request for exactly this path until stop_failing is called. The gate answers
// them before logging, so requests() does not show them. Setting it again replaces the earlier
// code.
void MastodonPeer::fail_path(const std::string& path, int status, const std::string& retry_after) {
    std::lock_guard lock(state_->m);
    state_->failing[path] = {status, retry_after};
}

// Unlike fail_path, the request is carried out and logged, and the error is sent only afterwards
// and only once. The status-posting handler is the place that reads it.
void MastodonPeer::fail_once_after_storing(const std::string& path, int status) {
    std::lock_guard lock(state_->m);
    state_->fail_after[path] = status;
}

void MastodonPeer::stop_failing(const std::string& path) {
    std::lock_guard lock(state_->m);
    state_->failing.erase(path);
}

// Later requests for this exact path wait inside the gate until release_path or stop(), each
// taking up a worker thread.
void MastodonPeer::hold_path(const std::string& path) {
    std::lock_guard lock(state_->m);
    state_->held.insert(path);
}

void MastodonPeer::release_path(const std::string& path) {
    {
        std::lock_guard lock(state_->m);
        state_->held.erase(path);
    }
    // All waiters are woken, not one: requests for other held paths and idle streams share the
    // condition and simply go back to waiting.
    state_->changed.notify_all();
}

// Lets a test wait until its request has really arrived before it goes on; a held request is not
// in the log yet.
int MastodonPeer::held_requests() const {
    std::lock_guard lock(state_->m);
    return state_->waiting;
}

// Texts are numbered from 1 and ids rise along with them, so the highest number comes first in a
// timeline.
void MastodonPeer::add_statuses(const std::string& account_id, int count) {
    for (int i = 0; i < count; ++i) post_as(account_id, "Status " + std::to_string(i + 1));
}

// A boost is a status of its own with empty content that carries a copy of the original. No event
// is queued for it, so an open stream does not announce it.
MastodonPeer::Json MastodonPeer::boost_as(const std::string& account_id,
                                          const std::string& status_id) {
    std::lock_guard lock(state_->m);
    Json* original = state_->find_status(status_id);
    // Throws instead of returning something empty. The count below is raised before the copy is
    // made, so the copy inside the boost shows the new number.
    if (!original) throw std::runtime_error("no status " + status_id);
    (*original)["reblogs_count"] = (*original)["reblogs_count"].get<int>() + 1;
    const Json* booster = state_->find_account(account_id);
    const std::string id = state_->new_id();
    Json boost{{"id", id},
               {"uri", url() + "/statuses/" + id + "/activity"},
               {"created_at", now_text()},
               {"account", booster ? *booster : Json::object()},
               {"content", ""},
               {"visibility", "public"},
               {"reblog", *original},
               {"mentions", Json::array()},
               {"media_attachments", Json::array()},
               {"favourites_count", 0},
               {"reblogs_count", 0},
               {"replies_count", 0}};
    state_->statuses.push_back(boost);
    state_->changed.notify_all();
    return boost;
}

// The recipient and the one who caused it are separate: the JSON holds the latter, the owner map
// the former. It is stored for later reads and also pushed to the recipient's open streams, both
// under one lock.
MastodonPeer::Json MastodonPeer::notify(const std::string& to, const std::string& type,
                                        const std::string& from, const Json& status) {
    std::lock_guard lock(state_->m);
    const Json* actor = state_->find_account(from);
    Json notification{{"id", state_->new_id()},
                      {"type", type},
                      {"created_at", now_text()},
                      {"account", actor ? *actor : Json::object()},
                      {"status", status}};
    state_->notifications.push_back(notification);
    state_->notification_owner[notification["id"]] = to;
    state_->push(to, "notification", notification);
    return notification;
}

// Replaces whole top-level keys, so a nested object has to be given complete. Throws when the
// status is unknown.
MastodonPeer::Json MastodonPeer::update_status(const std::string& status_id, const Json& fields) {
    std::lock_guard lock(state_->m);
    Json* status = state_->find_status(status_id);
    if (!status) throw std::runtime_error("no status " + status_id);
    for (const auto& [key, value] : fields.items()) (*status)[key] = value;
    // Boosts hold copies of the original, so each has to be refreshed, or timelines would show the
    // old text inside a boost.
    for (auto& other : state_->statuses)
        if (other["reblog"].is_object() && other["reblog"]["id"] == status_id)
            other["reblog"] = *status;
    return *status;
}

// The count includes the read that brings the quote: 1 means that the very next read shows it.
// Calling it again for the same status starts over with the new count.
void MastodonPeer::resolve_quote_after(const std::string& status_id, int reads,
                                       const Json& quoted) {
    std::lock_guard lock(state_->m);
    state_->quote_reads[status_id] = {reads, quoted};
}

// The data is the bare id, not JSON, unlike the other events. It only announces: the stored status
// stays until it is deleted by a request.
void MastodonPeer::stream_delete(const std::string& account_id, const std::string& status_id) {
    std::lock_guard lock(state_->m);
    for (const auto& stream : state_->streams)
        if (stream->account_id == account_id)
            stream->chunks.push_back("event: delete\ndata: " + status_id + "\n\n");
    state_->changed.notify_all();
}

// From now on the list given is what trending tags answers with, even when it is empty. There is
// no way back to the five default tags.
void MastodonPeer::set_trending_tags(const Json& tags) {
    std::lock_guard lock(state_->m);
    state_->trending_tags = std::vector<Json>(tags.begin(), tags.end());
}

void MastodonPeer::set_instance(Json instance) {
    std::lock_guard lock(state_->m);
    state_->instance = std::move(instance);
}

// A copy taken under the lock, in the order the requests were logged.
std::vector<MastodonPeer::LoggedRequest> MastodonPeer::requests() const {
    std::lock_guard lock(state_->m);
    return state_->log;
}

// Compares the path without its query. It takes no lock of its own, because requests() does that
// and hands over a copy.
std::vector<MastodonPeer::LoggedRequest> MastodonPeer::requests_to(const std::string& path) const {
    std::vector<LoggedRequest> out;
    for (auto& r : requests())
        if (r.path == path) out.push_back(r);
    return out;
}

// Empties only the log; accounts, statuses and scripted failures stay.
void MastodonPeer::clear_requests() {
    std::lock_guard lock(state_->m);
    state_->log.clear();
}

// Can lag behind a client that has gone: the server notices at its next write, which for an idle
// stream is the next heartbeat.
int MastodonPeer::open_streams() const {
    std::lock_guard lock(state_->m);
    return int(state_->streams.size());
}

// Gives "" until the authorization page has been served once. The code may already have been
// exchanged.
std::string MastodonPeer::last_authorization_code() const {
    std::lock_guard lock(state_->m);
    return state_->last_code;
}

// Locks m, so a handler has to call it before taking the lock. Unknown ids give an empty object,
// which callers test with empty().
MastodonPeer::Json MastodonPeer::account_json(const std::string& id) const {
    std::lock_guard lock(state_->m);
    if (const Json* account = state_->find_account(id)) return *account;
    return Json::object();
}

}  // namespace quilmo::testing
