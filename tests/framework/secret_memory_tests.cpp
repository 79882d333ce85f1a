// Window texts and CStrings live only in memory for secrets (left out of core files), never
// in the object itself, whatever their length and however they are copied or moved.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "afxwin.h"
#include "mapping_flags.h"
#include "user/controls.h"
#include "user/wiping.h"

namespace {

using vorn::user::Text;

// The lengths are 1, 15, 16, 100 and 5000, so each way of making a string is checked just below
// and at 16 characters and for long texts as well.
const std::string kTexts[] = {"a", "fifteen chars!!", "sixteen chars!!!", std::string(100, 'p'),
                              std::string(5000, 'q')};

template <typename T>
void expect_secret_storage(const T& object, const char* data, const std::string& what) {
    // The object's own bytes run from start to start + sizeof object; a buffer kept inline would
    // give a data pointer inside that range and fail the first check.
    const auto* start = reinterpret_cast<const char*>(&object);
    EXPECT_FALSE(data >= start && data < start + sizeof object) << what << ": inside the object";
    // The mapping that holds data must carry the "dd" flag, which Linux smaps gives to memory left
    // out of core dumps.
    EXPECT_TRUE(vorn::test::mapping_flags(data).count("dd")) << what << ": dumpable memory";
}

TEST(SecretMemory, WindowTextsNeverSitInTheObjectOrInDumpableMemory) {
    using Make = std::function<Text(const std::string&)>;
    // Each entry pairs a name for failure messages with one route to a Text, so that every route
    // is checked with every length in kTexts.
    const std::vector<std::pair<const char*, Make>> ways = {
        {"empty", [](const std::string&) { return Text(); }},
        {"from text", [](const std::string& s) { return Text(s.c_str()); }},
        {"copied",
         [](const std::string& s) {
             const Text t(s.c_str());
             return Text(t);
         }},
        {"moved",
         [](const std::string& s) {
             Text t(s.c_str());
             return Text(std::move(t));
         }},
        {"assigned",
         [](const std::string& s) {
             Text t;
             t = s.c_str();
             return t;
         }},
        {"copy-assigned",
         [](const std::string& s) {
             const Text a(s.c_str());
             Text t;
             t = a;
             return t;
         }},
        {"move-assigned",
         [](const std::string& s) {
             Text a(s.c_str());
             // t already holds "x", so the move assignment must replace storage the target had
             // before.
             Text t("x");
             t = std::move(a);
             return t;
         }},
        {"typed",
         [](const std::string& s) {
             // limit is set to the text's own length before the text is put in as an edit would
             // take it; the returned copy of edit.text is what gets checked.
             vorn::user::Window edit;
             edit.limit = s.size();
             vorn::user::edit_replace_selection(edit, s);
             return edit.text;
         }},
    };
    for (const std::string& text : kTexts) {
        for (const auto& [name, make] : ways) {
            const Text made = make(text);
            // For example, the 16-character text made by "copied" is reported as "copied 16".
            const std::string what = std::string(name) + " " + std::to_string(text.size());
            // made.data() is read from the Text after it has been returned, so storage that a
            // return or copy carries along is checked too.
            expect_secret_storage(made, made.data(), what);
        }
    }
    // What is left behind by a move is no less secret.
    Text from(kTexts[0].c_str());
    // After the move, from is given new contents, and the storage it then uses is checked like any
    // other.
    const Text to(std::move(from));
    from = "b";
    expect_secret_storage(from, from.data(), "moved-from");
}

TEST(SecretMemory, CStringsLiveInMemoryLeftOutOfCores) {
    using Make = std::function<CString(const std::string&)>;
    const std::vector<std::pair<const char*, Make>> ways = {
        {"from text", [](const std::string& s) { return CString(s.c_str()); }},
        {"copied",
         [](const std::string& s) {
             const CString c(s.c_str());
             return CString(c);
         }},
        {"assigned",
         [](const std::string& s) {
             CString c;
             c = s.c_str();
             return c;
         }},
        {"appended",
         [](const std::string& s) {
             // The text is appended to "x", so the buffer holds one more character than s and has
             // been grown in place.
             CString c("x");
             c += s.c_str();
             return c;
         }},
        {"left", [](const std::string& s) { return CString(s.c_str()).Left(1); }},
        {"buffer",
         [](const std::string& s) {
             CString c;
             // The characters are written straight into the buffer GetBuffer hands out;
             // ReleaseBuffer then fixes the length at s.size(), because no terminator is written.
             std::copy(s.begin(), s.end(), c.GetBuffer(static_cast<int>(s.size())));
             c.ReleaseBuffer(static_cast<int>(s.size()));
             return c;
         }},
    };
    for (const std::string& text : kTexts) {
        for (const auto& [name, make] : ways) {
            const CString made = make(text);
            // The const char* conversion gives the CString's character buffer, which must lie
            // outside the object and in memory left out of dumps.
            expect_secret_storage(made, static_cast<const char*>(made),
                                  std::string(name) + " " + std::to_string(text.size()));
        }
    }
}

} // namespace
