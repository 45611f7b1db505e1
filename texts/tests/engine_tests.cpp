// The key handler's rules on keys as the observer reports them: what the typed
// buffer keeps, what expands and with which trigger, and what never does.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "texts/data_store.h"
#include "texts/engine.h"
#include "texts/tests/texts_test_support.h"

namespace {

using namespace quilmo;
using namespace quilmo::texts;
using namespace quilmo::texts::testing;
using Key = platform::ObservedKey;

const auto& engine_home = private_home();

class SilentObserver : public platform::KeyObserver {
  public:
    bool start(Callback) override { return false; }
    void stop(int) override {}
    void set_paste_grab(bool on) override { grab = on; }
    bool grab = false;
};

Key character(const std::string& text, bool shift = false) {
    Key k;
    k.kind = Key::Kind::Character;
    k.text = text;
    k.shift = shift;
    return k;
}

Key named(Key::Kind kind) {
    Key k;
    k.kind = kind;
    if (kind == Key::Kind::Space) k.text = " ";
    return k;
}

struct Expansion {
    std::string id, typed, punctuation;
};

class TextsEngine : public ::testing::Test {
  protected:
    TextsEngine() {
        (void)store.upsert(snippet("sig", "Signature", "sig", "Kind regards"));
        (void)store.upsert(snippet("at", "At", "@x", "at body"));
        (void)store.upsert(snippet("quote", "Quote", "\"q", "quote body"));
        auto observer = std::make_unique<SilentObserver>();
        observer_ = observer.get();
        engine = std::make_unique<AbbreviationEngine>(
            [this] { return store.lookup_snapshot(); },
            [this](const std::string& m, bool) { announced.push_back(m); }, std::move(observer));
        engine->set_foreground_pid([this] { return foreground; });
        engine->set_expander([this](const QuilmoText& s, const std::string& typed,
                                    const std::string& punctuation, int) {
            expansions.push_back({s.id, typed, punctuation});
        });
    }

    void type(const std::string& text) {
        for (char c : text)
            engine->handle_key(c == ' ' ? named(Key::Kind::Space) : character(std::string(1, c)));
    }

    TempDir dir;
    DataStore store{dir / "quilmo_texts.json"};
    std::unique_ptr<AbbreviationEngine> engine;
    SilentObserver* observer_ = nullptr;
    std::vector<std::string> announced;
    std::vector<Expansion> expansions;
    int foreground = ::getpid() + 1;
};

TEST_F(TextsEngine, SpaceAndPunctuationExpandTheWholeBufferOnly) {
    type("sig ");
    ASSERT_EQ(expansions.size(), 1u);
    EXPECT_EQ(expansions[0].typed, "sig");
    EXPECT_EQ(expansions[0].punctuation, "");
    type("sig.");
    ASSERT_EQ(expansions.size(), 2u);
    EXPECT_EQ(expansions[1].punctuation, ".");
    type("xsig ");
    type("sigx");
    engine->handle_key(named(Key::Kind::BackSpace));
    EXPECT_EQ(engine->buffer_length(), 3u);
    Key alt_space = named(Key::Kind::Space);
    alt_space.alt = true;
    engine->handle_key(alt_space);
    ASSERT_EQ(expansions.size(), 3u) << "xsig never expands; sigx less x does, with Alt+Space";
    // A trigger without a match empties the buffer and is not recorded.
    type("si,");
    EXPECT_EQ(engine->buffer_length(), 0u);
    // A trigger on an empty buffer starts it.
    type(".");
    EXPECT_EQ(engine->buffer_length(), 1u);
}

TEST_F(TextsEngine, ArrowsKeepTheBufferOtherKeysEmptyIt) {
    type("sig");
    engine->handle_key(named(Key::Kind::Other));  // an arrow: no character
    type(" ");
    EXPECT_EQ(expansions.size(), 1u);
    for (Key::Kind kind :
         {Key::Kind::Return, Key::Kind::Tab, Key::Kind::Escape, Key::Kind::Super}) {
        type("sig");
        engine->handle_key(named(kind));
        EXPECT_EQ(engine->buffer_length(), 0u);
    }
    type("sig");
    Key ctrl_s = character("");
    ctrl_s.ctrl = true;
    engine->handle_key(ctrl_s);
    EXPECT_EQ(engine->buffer_length(), 3u) << "a key with Ctrl types no character";
    Key tab_char = character("\t");
    engine->handle_key(tab_char);
    EXPECT_EQ(engine->buffer_length(), 0u);
}

TEST_F(TextsEngine, DeadKeysAndTheShiftedNumberRow) {
    Key dead;
    dead.dead = true;
    engine->handle_key(dead);
    type("e");  // completes the dead key: not recorded
    type("sig ");
    EXPECT_EQ(expansions.size(), 1u);
    // Shift+2 typed as a digit counts as the row's first symbol; 2x also finds @x.
    engine->handle_key(character("2", true));
    type("q ");
    ASSERT_EQ(expansions.size(), 2u);
    EXPECT_EQ(expansions[1].id, "quote");
    type("2x ");
    ASSERT_EQ(expansions.size(), 3u);
    EXPECT_EQ(expansions[2].typed, "2x");
    EXPECT_EQ(expansions[2].id, "at");
}

TEST_F(TextsEngine, SuspendedOwnWindowsAndInjectedKeysNeverExpand) {
    engine->set_enabled(false);
    type("sig ");
    engine->set_enabled(true);
    foreground = ::getpid();
    type("sig ");
    foreground = ::getpid() + 1;
    type("si");
    Key injected = character("g");
    injected.injected = true;
    engine->handle_key(injected);
    type(" ");
    EXPECT_TRUE(expansions.empty());
    store.settings().expand_before_punctuation = false;
    ASSERT_TRUE(store.save().ok());
    type("sig.");
    EXPECT_TRUE(expansions.empty());
}

// Until `done` holds, within a deadline: a caught Ctrl+V is taken on a worker.
bool settles(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

TEST_F(TextsEngine, CtrlVTakesTheNextMarkedEntryOnlyFromAnotherProgram) {
    std::atomic<int> asked = 0, passed = 0;
    engine->set_sequential_paste_provider([&]() -> PasteSupply {
        ++asked;
        return std::monostate{};
    });
    engine->set_grabbed_paste_passer([&] { ++passed; });
    Key paste = character("");
    paste.v = paste.ctrl = true;
    engine->handle_key(paste);
    paste.shift = true;
    engine->handle_key(paste);
    Key ctrl_alt_v = paste;
    ctrl_alt_v.alt = true;
    engine->handle_key(ctrl_alt_v);
    foreground = ::getpid();
    engine->handle_key(paste);
    EXPECT_EQ(asked, 2) << "Ctrl+V and Ctrl+Shift+V in another program ask";
    engine->set_paste_grab(true);
    EXPECT_TRUE(observer_->grab);

    // Into a terminal, a password field or a program that cannot say what has its
    // focus, the caught Ctrl+V goes on as typed and the marked entries wait.
    foreground = 4242;
    for (const auto kind : {platform::FocusKind::Terminal, platform::FocusKind::Password,
                            platform::FocusKind::Unknown}) {
        engine->set_focus_query([kind](int) { return kind; });
        Key grabbed = character("");
        grabbed.v = grabbed.ctrl = grabbed.grabbed = true;
        const int before = passed;
        engine->handle_key(grabbed);
        EXPECT_TRUE(settles([&] { return passed == before + 1; })) << static_cast<int>(kind);
        EXPECT_EQ(asked, 2);
    }
    engine->set_focus_query([](int) { return platform::FocusKind::Ordinary; });
    Key grabbed = character("");
    grabbed.v = grabbed.ctrl = grabbed.grabbed = true;
    engine->handle_key(grabbed);
    EXPECT_TRUE(settles([&] { return asked == 3; })) << "an ordinary field takes the next entry";
    // A Ctrl+V held down pastes once, however long the server repeats it.
    EXPECT_TRUE(settles([&] { return passed == 4; })) << "no entry: it goes on as typed";
    grabbed.repeat = true;
    engine->handle_key(grabbed);
    paste.repeat = true;
    engine->handle_key(paste);
    grabbed.repeat = false;
    engine->handle_key(grabbed);
    EXPECT_TRUE(settles([&] { return passed == 5; }));
    EXPECT_EQ(asked, 4);
}

TEST_F(TextsEngine, ACtrlVTheGrabCaughtInOurOwnWindowGoesOnAsTypedAndTheMarksWait) {
    std::atomic<int> asked = 0, passed = 0;
    engine->set_sequential_paste_provider([&]() -> PasteSupply {
        ++asked;
        return std::monostate{};
    });
    engine->set_grabbed_paste_passer([&] { ++passed; });
    engine->set_focus_query([](int) { return platform::FocusKind::Ordinary; });
    engine->set_paste_grab(true);
    Key grabbed = character("");
    grabbed.v = grabbed.ctrl = grabbed.grabbed = true;
    foreground = ::getpid();
    engine->handle_key(grabbed);
    Key shifted = grabbed;
    shifted.shift = true;
    engine->handle_key(shifted);
    // A modifier release the server missed must not swallow it either.
    Key with_alt = grabbed;
    with_alt.alt = true;
    engine->handle_key(with_alt);
    EXPECT_EQ(passed, 3) << "each caught Ctrl+V reached our own field";
    EXPECT_EQ(asked, 0) << "our own window takes no marked entry";

    // Another program's Ctrl+V asks for the next marked entry, and goes on as
    // typed when there is none; a caught Ctrl+Alt+V is no paste of ours.
    foreground = 4242;
    engine->handle_key(grabbed);
    EXPECT_TRUE(settles([&] { return asked == 1 && passed == 4; }));
    engine->handle_key(with_alt);
    EXPECT_EQ(passed, 5);
    EXPECT_EQ(asked, 1);
}

}  // namespace
