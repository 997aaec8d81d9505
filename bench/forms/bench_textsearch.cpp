// Folding and searching the texts of a 5000-message conversation (about the
// stand-in service's long one): folding every message once, as the search
// job does when it loads them, beside lower-casing the same bytes as ASCII;
// a search of the kept folded texts beside a plain find in the raw texts.
#include "bench_textsearch.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/records.h"
#include "forms/historysearch.h"
#include "forms/textsearch.h"

namespace {

constexpr int kMessages = 5000;

// The raw messages and, below, their folded form. Prepare builds both once; the benchmarks read
// them and leave them unchanged.
api::TChatMsgArray gMessages;
forms::TChatText gKept;

const char* const kSentences[] = {
    "Административният орган утвърждава договора за концесия при спазване на принципите на "
    "публичност и прозрачност. ",
    "Кметът на общината публикува регистъра на общинската собственост по електронен път. ",
    "Актът подлежи на обжалване пред съответния административен съд в четиринадесетдневен срок. ",
    "Вземането се погасява с **петгодишна давност** (ЗЗД, чл. 110). ",
};

// Builds a message from a numbered heading and all four sentences, starting at sentence i % 4:
// message 1 takes 1, 2, 3, 0. Texts differ, yet each holds the word searched for exactly once.
std::string Message(int i) {
    std::string text = "## Отговор " + std::to_string(i) + "\n\n";
    for (int k = 0; k < 4; ++k) text += kSentences[(i + k) % 4];
    return text;
}

// Each iteration folds the whole conversation from the raw messages, with the same call Prepare
// uses for gKept.
void BM_FoldTexts(benchmark::State& state) {
    for (auto _ : state) {
        forms::TChatText t = forms::MakeChatText("", "", gMessages);
        benchmark::DoNotOptimize(t.Folded.data());
    }
}
BENCHMARK(BM_FoldTexts)->Unit(benchmark::kMillisecond);

// The baseline for folding: copy each message and visit every byte. Cyrillic letters in UTF-8 have
// no bytes in the ASCII range, so they pass through unchanged.
void BM_LowerAscii(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::string> out;
        out.reserve(gMessages.size());
        for (const api::TChatMsg& m : gMessages) {
            std::string s = m.content;
            for (char& c : s)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            out.push_back(std::move(s));
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_LowerAscii)->Unit(benchmark::kMillisecond);

void BM_SearchKept(benchmark::State& state) {
    // Upper case with a combining grave accent (U+0300) after the second letter, so the key needs
    // real folding. It is made outside the loop, which leaves the matching alone to be timed. The
    // \x80 escape ends there because the next letter is Cyrillic, not a hex digit.
    const std::string key = forms::SearchKey("ДА\xCC\x80ВНОСТ");
    for (auto _ : state) {
        forms::TConversationMatch m = forms::MatchConversation(gKept.Messages, gKept.Folded, key);
        benchmark::DoNotOptimize(m.Hits);
    }
}
BENCHMARK(BM_SearchKept)->Unit(benchmark::kMillisecond);

// A case-sensitive byte search. After a hit it goes on past the word, 14 bytes for seven Cyrillic
// letters, so matches cannot overlap. With one hit per message the count is 5000.
void BM_FindRaw(benchmark::State& state) {
    const std::string word = "давност";
    for (auto _ : state) {
        int hits = 0;
        for (const api::TChatMsg& m : gMessages)
            for (std::size_t at = m.content.find(word); at != std::string::npos;
                 at = m.content.find(word, at + word.size()))
                ++hits;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_FindRaw)->Unit(benchmark::kMillisecond);

}  // namespace

namespace searchbench {

// Clearing first makes a second call rebuild the conversation instead of doubling it. Roles
// alternate, starting with the user, and the folding comes last because it needs the full list.
void Prepare() {
    gMessages.clear();
    for (int i = 0; i < kMessages; ++i)
        gMessages.push_back({i % 2 ? "assistant" : "user", Message(i)});
    gKept = forms::MakeChatText("", "", gMessages);
}

// Expects t to give a value of 0 or less for a benchmark that did not run; a pair is printed only
// when both times are positive, which also rules out a division by zero.
void Report(const std::function<double(const std::string&)>& t) {
    std::size_t bytes = 0;
    for (const api::TChatMsg& m : gMessages) bytes += m.content.size();
    const double fold = t("BM_FoldTexts"), lower = t("BM_LowerAscii");
    if (fold > 0 && lower > 0)
        std::printf(
            "folding a conversation of %d messages (%.1f MB) for search: %.1f ms; ASCII "
            "lower-casing of the same %.1f ms; ratio = %.1f\n",
            kMessages, static_cast<double>(bytes) / 1048576.0, fold, lower, fold / lower);
    const double kept = t("BM_SearchKept"), raw = t("BM_FindRaw");
    if (kept > 0 && raw > 0)
        std::printf(
            "searching its kept texts: %.2f ms; a plain find in the raw texts %.2f ms; "
            "ratio = %.2f\n",
            kept, raw, kept / raw);
}

}  // namespace searchbench
