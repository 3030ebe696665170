/*
 * These tests cover how bytes become a Document or a ParseError with reason, line and column, for
 * text in memory and for files. Many capture stderr around the work, because the underlying
 * libxml2 must not print there. The later tests are about state that could leak between parses:
 * they compare a parse on a used thread with the same parse on a fresh one, and change documents
 * on some threads while another goes on parsing.
 */
#include "platform/xml/xml.h"
#include "platform/win32/codepage.h"
#include "tests/xml/test_support.h"
#include "tests/support/run_threads.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ke::xml {
namespace {

using test::StderrCapture;

// One input that must not parse. The first field only labels the failure output.
struct RefusedCase {
    const char* what;
    std::string bytes;
    int line;  // where the first error is reported
};

// Every refusal carries a reason and a place, and nothing reaches stderr.
TEST(XmlParse, RefusesMalformedAndDoctypeWithReasonSilently) {
    const std::vector<RefusedCase> cases = {
        {"unclosed element", "<a><b></a>", 1},
        {"truncated", "<?xml version=\"1.0\"?>\n<a>\n<b>", 3},
        {"two document elements", "<a/><b/>", 1},
        {"text only", "hello", 1},
        {"empty", "", 1},
        {"undefined entity", "<a>&nope;</a>", 1},
        {"undeclared prefix", "<a>\n<p:b/></a>", 2},
        {"bad character reference", "<a>&#1;</a>", 1},
        {"internal subset", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", 1},
        {"external subset", "<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/a.dtd\"><a/>", 1},
        {"entity expansion",
         "<?xml version='1.0'?>\n<!DOCTYPE a [<!ENTITY a 'aaaa'>"
         "<!ENTITY b '&a;&a;&a;&a;'>]><a>&b;</a>",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Started before the parse and read after it, so output during the parse or its error
        // handling would show up.
        StderrCapture capture;
        try {
            Document::Parse(c.bytes);
            ADD_FAILURE() << "parsed";
        } catch (const ParseError& e) {
            EXPECT_FALSE(e.reason().empty());
            EXPECT_EQ(e.line(), c.line);
        }
        EXPECT_EQ(capture.Stop(), "");
    }
}

TEST(XmlParse, DoctypeReasonNamesIt) {
    try {
        // This declaration is well-formed and has no subset, so the refusal is for the DOCTYPE as
        // such, and the reason has to say so.
        Document::Parse("<!DOCTYPE a><a/>");
        FAIL();
    } catch (const ParseError& e) {
        EXPECT_NE(e.reason().find(L"DOCTYPE"), std::wstring::npos);
    }
}

// Namespace warnings of the parser (a relative URI) do not fail the document, and stay silent.
TEST(XmlParse, AcceptsWarningsSilently) {
    StderrCapture capture;
    auto doc = Document::Parse("<a xmlns:p='relative'><p:b/></a>");
    EXPECT_EQ(doc->DocumentElement().Name(), L"a");
    EXPECT_EQ(capture.Stop(), "");
}

TEST(XmlParse, DecodesDeclaredAndDetectedEncodings) {
    // Bytes E9 and FC are not valid UTF-8 here, so the text comes out right only if the declared
    // encoding is used.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9\xFC</a>";
    EXPECT_EQ(Document::Parse(latin1)->DocumentElement().Text(), L"\u00e9\u00fc");

    // UTF-16 with a byte order mark and no declaration.
    std::string utf16 = "\xFF\xFE";
    // Every character is ASCII, so its little-endian unit is the character followed by a zero
    // byte.
    for (char c : std::string("<a>x</a>"))
        utf16 += std::string{c, '\0'};
    EXPECT_EQ(Document::Parse(utf16)->DocumentElement().Text(), L"x");

    // The leading three bytes are the UTF-8 byte order mark, which must not become part of the
    // content. E2 82 AC is U+20AC.
    const std::string utf8 = "\xEF\xBB\xBF<a>\xE2\x82\xAC</a>";
    EXPECT_EQ(Document::Parse(utf8)->DocumentElement().Text(), L"\u20ac");
}

TEST(XmlParse, ParseFileReadsBytesAndReportsMissingFiles) {
    test::ScratchDir dir;
    // A name that libxml2's own file loader would take for stdin or decode as %xx.
    const auto odd = dir.path() / "-";
    test::WriteFile(odd, "<a>file</a>");
    EXPECT_EQ(Document::ParseFile(odd)->DocumentElement().Text(), L"file");
    // Decoded as an escape, %41 is the letter A, and the loader would look for xA.xml, which does
    // not exist.
    const auto percent = dir.path() / "x%41.xml";
    test::WriteFile(percent, "<b/>");
    EXPECT_EQ(Document::ParseFile(percent)->DocumentElement().Name(), L"b");
    EXPECT_THROW(Document::ParseFile(dir.path() / "missing.xml"), ParseError);
    // A directory is reported like a missing file, through ParseError.
    EXPECT_THROW(Document::ParseFile(dir.path()), ParseError);
}

// libxml2 is set up once; threads that never used it before parse, select and fail silently.
TEST(XmlParse, ThreadsParseIndependently) {
    StderrCapture capture;
    // One slot per thread, each written by its own thread only, so no lock is needed. Plain int
    // elements are separate objects, which makes that valid.
    std::vector<int> good(8, 0);
    ke::test::RunThreads(8, [&good](int t) {
        for (int i = 0; i < 50; ++i) {
            auto doc =
                Document::Parse("<r xmlns:p='urn:p'><p:v>" + std::to_string(t) + "</p:v></r>");
            if (doc->DocumentElement().SelectSingleNode(L"p:v").Text() == std::to_wstring(t))
                ++good[t];
            // Failures are mixed in between good parses, so an error left over on the thread would
            // spoil the next round.
            try {
                Document::Parse("<r><unclosed></r>");
            } catch (const ParseError&) {
            }
            try {
                // The prefix q is declared nowhere, so the selection itself fails, which takes
                // another error path than a failed parse.
                doc->DocumentElement().SelectNodes(L"q:v");
            } catch (const SelectionError&) {
            }
        }
    });
    EXPECT_EQ(capture.Stop(), "");
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(good[t], 50);
}

// What a parse gives: the document as it saves, or the error with its place.
struct Outcome {
    bool parsed = false;
    std::string saved;
    std::wstring reason;
    int line = 0;
    int column = 0;

    // Compares every field, so two failures are equal only with the same reason, line and column,
    // and two successes only with the same saved text.
    bool operator==(const Outcome&) const = default;
};

// Folds success and failure into one comparable value. A ParseError leaves the saved text empty,
// and other exceptions are not caught.
Outcome ParseOutcome(const std::string& bytes) {
    Outcome out;
    try {
        out.saved = Document::Parse(bytes)->Serialize();
        out.parsed = true;
    } catch (const ParseError& e) {
        out.reason = e.reason();
        out.line = e.line();
        out.column = e.column();
    }
    return out;
}

// Runs the body on a thread that has parsed nothing yet. The join comes before the return, so
// bodies may capture the caller's locals by reference and successive calls do not overlap.
template <class Body>
void OnNewThread(Body body) {
    std::thread(body).join();
}

// Builds a document whose child elements all have different names; ManyNames(2, 3) gives
// <r><n0xxx/><n1xxx/></r>. The count sets how many names the parser meets, and the padding how
// much room they take.
std::string ManyNames(int count, std::size_t pad) {
    std::string text = "<r>";
    for (int i = 0; i < count; ++i)
        text += "<n" + std::to_string(i) + std::string(pad, 'x') + "/>";
    return text + "</r>";
}

// A thread parses every document as a thread that never parsed before would, whatever it parsed
// last: a failure, a refusal, another encoding, a declaration or none, a catalog instruction, more
// names than a thread keeps; and a large document before and after small ones.
TEST(XmlParse, ADocumentParsesAloneWhateverTheThreadParsedBefore) {
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("<a>sixteen</a>"))
        utf16 += std::string{c, '\0'};
    // Grown to at least 1 MiB, with a different id in each section because the id is the length so
    // far.
    std::string large = "<?xml version=\"1.0\"?>\n<Root>\n";
    while (large.size() < (1u << 20))
        large +=
            "  <Section id=\"" + std::to_string(large.size()) + "\"><Name>n</Name></Section>\n";
    large += "</Root>\n";
    const std::vector<std::string> documents = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:a xmlns:p='urn:p' "
        "x='1'><p:b>\xE2\x82\xAC</p:b><!--c--><?pi d?></p:a>",
        "<a><b>no declaration</b></a>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>",
        utf16,
        "<?xml version=\"1.0\"?>\n<a>\n<b>",
        "<a>\n  <b></a>",
        "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
        "<a>\n<p:b/></a>",
        "<?xml version=\"1.0\" encoding=\"UTF-7\"?><a>x</a>",
        "<a xmlns:p='relative'><p:b/></a>",
        "<?oasis-xml-catalog catalog=\"file:///nonexistent/catalog.xml\"?><a>catalog</a>",
        ManyNames(1500, 0),
        ManyNames(200, 400),
    };
    // The reference results, each from a thread of its own. The threads run one after another.
    std::vector<Outcome> alone(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i)
        OnNewThread([&] { alone[i] = ParseOutcome(documents[i]); });
    // Guards against a vacuous comparison: if every document failed, or none did, the equalities
    // below would prove little. Document 4 is the truncated one.
    ASSERT_TRUE(alone[0].parsed);
    ASSERT_FALSE(alone[4].parsed);
    Outcome largeAlone;
    OnNewThread([&] { largeAlone = ParseOutcome(large); });
    ASSERT_TRUE(largeAlone.parsed);

    StderrCapture capture;
    // Covers all ordered pairs, 13 by 13, including a document after itself. The earlier document
    // is parsed again before each check, so it is what the thread parsed last.
    for (std::size_t before = 0; before < documents.size(); ++before) {
        OnNewThread([&] {
            for (std::size_t i = 0; i < documents.size(); ++i) {
                ParseOutcome(documents[before]);
                EXPECT_EQ(ParseOutcome(documents[i]), alone[i])
                    << "document " << i << " after document " << before;
            }
        });
    }
    // The small document runs on both sides of the large one, so anything the large parse leaves
    // on the thread would show in the third result.
    OnNewThread([&] {
        EXPECT_EQ(ParseOutcome(documents[0]), alone[0]);
        EXPECT_EQ(ParseOutcome(large), largeAlone);
        EXPECT_EQ(ParseOutcome(documents[0]), alone[0]);
    });
    EXPECT_EQ(capture.Stop(), "");
}

// Documents parsed on one thread are changed on others while that thread parses on, every side
// with names of its own that no one used before: no document shares names with the parser or
// with another document.
TEST(XmlParse, DocumentsChangeOnOtherThreadsWhileTheirThreadParsesOn) {
    constexpr int kDocuments = 600;
    constexpr int kChangers = 4;
    // The mutex guards the queue and the done flag. The vectors of changed documents need no lock,
    // as each changer appends only to its own.
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<int, DocumentPtr>> queue;
    bool done = false;
    std::vector<std::pair<std::string, DocumentPtr>> changed[kChangers];

    ke::test::RunThreads(kChangers + 1, [&](int t) {
        // The highest index is the one parsing thread, and the four below it are the changers.
        if (t == kChangers) {
            for (int i = 0; i < kDocuments; ++i) {
                const std::string n = std::to_string(i);
                // The number goes into an attribute name and an element name, so each parse brings
                // new names. For 7 the document is <r a='1'><item p7='x'>7</item><e7/></r>.
                // Parsing happens before the lock is taken, so changers can work at the same time.
                DocumentPtr doc = Document::Parse("<r a='1'><item p" + n + "='x'>" + n +
                                                  "</item><e" + n + "/></r>");
                std::lock_guard lock(mutex);
                queue.emplace_back(i, std::move(doc));
                ready.notify_one();
            }
            // Set under the lock so that no changer can miss it between testing the condition and
            // going to sleep. All are woken, since several may be waiting.
            std::lock_guard lock(mutex);
            done = true;
            ready.notify_all();
            return;
        }
        for (;;) {
            std::pair<int, DocumentPtr> next;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return done || !queue.empty(); });
                // An empty queue after the wait means that done is set. Documents still queued at
                // that point are taken first, so none is left over.
                if (queue.empty())
                    return;
                // Moved out so that the lock is released before the document is changed; holding
                // it would make the changers take turns.
                next = std::move(queue.front());
                queue.pop_front();
            }
            const auto& [i, doc] = next;
            // Thread and document number together make the name unique. Thread 2 with document 7
            // uses c2_7, c2_7a and c2_7b.
            const std::string name = "c" + std::to_string(t) + "_" + std::to_string(i);
            const std::wstring wide = win32::Utf8ToWide(name);
            Node root = doc->DocumentElement();
            Node item = root.AppendNewElement(wide);
            item.SetAttribute(wide + L"a", L"y");
            item.AppendNewElement(wide + L"b").SetText(L"new");
            root.RemoveChild(root.SelectSingleNode(L"item"));
            // The expected text is built from plain strings, apart from the tree. For the same
            // example it is <r a="1"><e7/><c2_7 c2_7a="y"><c2_7b>new</c2_7b></c2_7></r> and a line
            // break: item is gone and the new element follows e7.
            changed[t].emplace_back("<r a=\"1\"><e" + std::to_string(i) + "/><" + name + " " +
                                        name + "a=\"y\"><" + name + "b>new</" + name + "b></" +
                                        name + "></r>\n",
                                    doc);
        }
    });

    // The total shows that no document was lost or handled twice, which the comparison of each
    // text alone would not reveal.
    std::size_t count = 0;
    for (const auto& documents : changed) {
        count += documents.size();
        for (const auto& [expected, doc] : documents)
            EXPECT_EQ(doc->Serialize(), expected);
    }
    EXPECT_EQ(count, static_cast<std::size_t>(kDocuments));
}

}  // namespace
}  // namespace ke::xml
