/*
 * Checks the spelling of memos with gspell, which is loaded at run time, so the program also
 * starts where the library is absent. Each step rests on the one before: Gspell gives the function
 * table, Bulgarian the language, SharedChecker the checker, and SetSpellCheck attaches that
 * checker to a memo's buffer and turns the underlining on. The first three keep their first
 * result, including a failure, in a static for the life of the process. MisspeltWords asks gspell
 * nothing; it reads the underline tags back from the text buffer.
 */
#include "ui/spell.h"

#include <gspell/gspell.h>

#include <cstring>

#include "common/ondemand.h"
#include "ui/memo.h"
#include "ui/native.h"

namespace ui {

namespace {

// The types come from gspell's header, so a call through the table is checked like a direct one,
// while the addresses are filled in by Gspell.
struct TGspell {
    decltype(&gspell_language_lookup) language_lookup = nullptr;
    decltype(&gspell_language_get_available) language_get_available = nullptr;
    decltype(&gspell_language_get_code) language_get_code = nullptr;
    decltype(&gspell_checker_new) checker_new = nullptr;
    decltype(&gspell_text_buffer_get_from_gtk_text_buffer) buffer_from_gtk = nullptr;
    decltype(&gspell_text_buffer_get_spell_checker) buffer_get_checker = nullptr;
    decltype(&gspell_text_buffer_set_spell_checker) buffer_set_checker = nullptr;
    decltype(&gspell_text_view_get_from_gtk_text_view) view_from_gtk = nullptr;
    decltype(&gspell_text_view_get_inline_spell_checking) view_get_inline = nullptr;
    decltype(&gspell_text_view_set_inline_spell_checking) view_set_inline = nullptr;
    decltype(&gspell_text_view_set_enable_language_menu) view_set_language_menu = nullptr;
};

// gspell, opened at the first spell-check call; nullptr without it.
const TGspell* Gspell() {
    static const TGspell* api = []() -> const TGspell* {
        void* lib = common::OpenOnDemand(VX_GSPELL_SONAME);
        if (!lib) return nullptr;
        // Static, since the pointer returned to the callers must outlive this lambda.
        static TGspell g;
        using common::Resolve;
        // One missing symbol makes the whole table unavailable, so callers test only the table and
        // not each pointer.
        const bool ok =
            Resolve(lib, "gspell_language_lookup", g.language_lookup) &&
            Resolve(lib, "gspell_language_get_available", g.language_get_available) &&
            Resolve(lib, "gspell_language_get_code", g.language_get_code) &&
            Resolve(lib, "gspell_checker_new", g.checker_new) &&
            Resolve(lib, "gspell_text_buffer_get_from_gtk_text_buffer", g.buffer_from_gtk) &&
            Resolve(lib, "gspell_text_buffer_get_spell_checker", g.buffer_get_checker) &&
            Resolve(lib, "gspell_text_buffer_set_spell_checker", g.buffer_set_checker) &&
            Resolve(lib, "gspell_text_view_get_from_gtk_text_view", g.view_from_gtk) &&
            Resolve(lib, "gspell_text_view_get_inline_spell_checking", g.view_get_inline) &&
            Resolve(lib, "gspell_text_view_set_inline_spell_checking", g.view_set_inline) &&
            Resolve(lib, "gspell_text_view_set_enable_language_menu", g.view_set_language_menu);
        return ok ? &g : nullptr;
    }();
    return api;
}

// The text view is the only child of the memo's native widget; anything else there gives nullptr,
// which the callers treat as a memo that can't be checked.
GtkTextView* TextViewOf(const Memo& memo) {
    GtkWidget* scrolled = NativeWidget(memo);
    GtkWidget* child = scrolled ? gtk_bin_get_child(GTK_BIN(scrolled)) : nullptr;
    return child && GTK_IS_TEXT_VIEW(child) ? GTK_TEXT_VIEW(child) : nullptr;
}

// Tries the two usual codes first, then takes the first available language whose code starts with
// "bg". The answer is kept, so a dictionary installed while the program runs is not noticed.
const GspellLanguage* Bulgarian() {
    static const GspellLanguage* language = []() -> const GspellLanguage* {
        const TGspell* g = Gspell();
        if (!g) return nullptr;
        for (const char* code : {"bg_BG", "bg"})
            if (const GspellLanguage* l = g->language_lookup(code)) return l;
        // The list belongs to gspell and must not be freed.
        for (const GList* l = g->language_get_available(); l; l = l->next) {
            auto* lang = static_cast<const GspellLanguage*>(l->data);
            if (std::strncmp(g->language_get_code(lang), "bg", 2) == 0) return lang;
        }
        return nullptr;
    }();
    return language;
}

// One checker for every memo, so a word added to the dictionary in one is
// known in all.
GspellChecker* SharedChecker() {
    // Without the language no checker is made at all: gspell_checker_new would take a null
    // language as a request for the locale's default. A language also implies a loaded table, so
    // Gspell() is not null here.
    static GspellChecker* checker = Bulgarian() ? Gspell()->checker_new(Bulgarian()) : nullptr;
    return checker;
}

// The checker's own mark: an anonymous tag with a coloured underline.
bool TagIsMisspelt(GtkTextTag* tag) {
    gboolean set = FALSE, colored = FALSE;
    PangoUnderline underline = PANGO_UNDERLINE_NONE;
    gchar* name = nullptr;
    g_object_get(tag, "underline-set", &set, "underline", &underline, "underline-rgba-set",
                 &colored, "name", &name, nullptr);
    // A tag with a name was made by someone else for another purpose, even if it is underlined in
    // colour too.
    const bool anonymous = name == nullptr;
    g_free(name);
    return anonymous && set && colored && underline != PANGO_UNDERLINE_NONE;
}

}  // namespace

bool SpellDictionaryAvailable() {
    return SharedChecker() != nullptr;
}

bool SetSpellCheck(Memo& memo, bool on) {
    // A memo without a text view gives false for on and off alike.
    GtkTextView* view = TextViewOf(memo);
    if (!view) return false;
    const TGspell* g = Gspell();
    // Without gspell no memo was ever checked: off is already the case.
    if (!g) return !on;
    GspellTextView* spellView = g->view_from_gtk(view);
    // Turning off needs no dictionary, so it comes before the checker is asked for.
    if (!on) {
        g->view_set_inline(spellView, FALSE);
        return true;
    }
    if (!SharedChecker()) return false;
    GspellTextBuffer* buffer = g->buffer_from_gtk(gtk_text_view_get_buffer(view));
    // A repeated call finds the shared checker in place and leaves the buffer alone.
    if (g->buffer_get_checker(buffer) != SharedChecker())
        g->buffer_set_checker(buffer, SharedChecker());
    // The language is fixed: the service works in Bulgarian only.
    g->view_set_language_menu(spellView, FALSE);
    g->view_set_inline(spellView, TRUE);
    return true;
}

bool SpellCheckOn(const Memo& memo) {
    GtkTextView* view = TextViewOf(memo);
    const TGspell* g = Gspell();
    return view && g && g->view_get_inline(g->view_from_gtk(view));
}

// Walks the text one character at a time and cuts a word out where the mark ends. In "ab cde f"
// with "cde" marked, start is set at offset 3 and the word is taken at offset 6, the first
// unmarked one. Marked words that touch come out as one.
std::vector<std::string> MisspeltWords(const Memo& memo) {
    std::vector<std::string> words;
    GtkTextView* view = TextViewOf(memo);
    if (!view) return words;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GtkTextIter it;
    gtk_text_buffer_get_start_iter(buffer, &it);
    GtkTextIter start = it;
    bool inside = false;
    do {
        bool marked = false;
        GSList* tags = gtk_text_iter_get_tags(&it);
        for (GSList* t = tags; t; t = t->next)
            if (TagIsMisspelt(GTK_TEXT_TAG(t->data))) marked = true;
        // Only the list is ours; the tags in it belong to the buffer.
        g_slist_free(tags);
        if (marked && !inside) start = it;
        if (!marked && inside) {
            gchar* word = gtk_text_iter_get_text(&start, &it);
            words.emplace_back(word);
            g_free(word);
        }
        inside = marked;
    } while (gtk_text_iter_forward_char(&it));
    // The walk stops on reaching the end of the buffer without looking at that position, so a word
    // marked up to the very end is still open here.
    if (inside) {
        gchar* word = gtk_text_iter_get_text(&start, &it);
        words.emplace_back(word);
        g_free(word);
    }
    return words;
}

}  // namespace ui
