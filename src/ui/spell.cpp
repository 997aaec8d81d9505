#include "ui/spell.h"

#include <gspell/gspell.h>

#include <cstring>

#include "ui/memo.h"
#include "ui/native.h"

namespace ui {

namespace {

GtkTextView* TextViewOf(const Memo& memo) {
    GtkWidget* scrolled = NativeWidget(memo);
    GtkWidget* child = scrolled ? gtk_bin_get_child(GTK_BIN(scrolled)) : nullptr;
    return child && GTK_IS_TEXT_VIEW(child) ? GTK_TEXT_VIEW(child) : nullptr;
}

const GspellLanguage* Bulgarian() {
    static const GspellLanguage* language = [] {
        for (const char* code : {"bg_BG", "bg"})
            if (const GspellLanguage* l = gspell_language_lookup(code)) return l;
        for (const GList* l = gspell_language_get_available(); l; l = l->next) {
            auto* lang = static_cast<const GspellLanguage*>(l->data);
            if (std::strncmp(gspell_language_get_code(lang), "bg", 2) == 0) return lang;
        }
        return static_cast<const GspellLanguage*>(nullptr);
    }();
    return language;
}

// One checker for every memo, so a word added to the dictionary in one is
// known in all.
GspellChecker* SharedChecker() {
    static GspellChecker* checker = Bulgarian() ? gspell_checker_new(Bulgarian()) : nullptr;
    return checker;
}

// The checker's own mark: an anonymous tag with a coloured underline.
bool TagIsMisspelt(GtkTextTag* tag) {
    gboolean set = FALSE, colored = FALSE;
    PangoUnderline underline = PANGO_UNDERLINE_NONE;
    gchar* name = nullptr;
    g_object_get(tag, "underline-set", &set, "underline", &underline, "underline-rgba-set",
                 &colored, "name", &name, nullptr);
    const bool anonymous = name == nullptr;
    g_free(name);
    return anonymous && set && colored && underline != PANGO_UNDERLINE_NONE;
}

}  // namespace

bool SpellDictionaryAvailable() {
    return SharedChecker() != nullptr;
}

bool SetSpellCheck(Memo& memo, bool on) {
    GtkTextView* view = TextViewOf(memo);
    if (!view) return false;
    GspellTextView* spellView = gspell_text_view_get_from_gtk_text_view(view);
    if (!on) {
        gspell_text_view_set_inline_spell_checking(spellView, FALSE);
        return true;
    }
    if (!SharedChecker()) return false;
    GspellTextBuffer* buffer =
        gspell_text_buffer_get_from_gtk_text_buffer(gtk_text_view_get_buffer(view));
    if (gspell_text_buffer_get_spell_checker(buffer) != SharedChecker())
        gspell_text_buffer_set_spell_checker(buffer, SharedChecker());
    // The language is fixed: the service works in Bulgarian only.
    gspell_text_view_set_enable_language_menu(spellView, FALSE);
    gspell_text_view_set_inline_spell_checking(spellView, TRUE);
    return true;
}

bool SpellCheckOn(const Memo& memo) {
    GtkTextView* view = TextViewOf(memo);
    return view && gspell_text_view_get_inline_spell_checking(
                       gspell_text_view_get_from_gtk_text_view(view));
}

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
        g_slist_free(tags);
        if (marked && !inside) start = it;
        if (!marked && inside) {
            gchar* word = gtk_text_iter_get_text(&start, &it);
            words.emplace_back(word);
            g_free(word);
        }
        inside = marked;
    } while (gtk_text_iter_forward_char(&it));
    if (inside) {
        gchar* word = gtk_text_iter_get_text(&start, &it);
        words.emplace_back(word);
        g_free(word);
    }
    return words;
}

}  // namespace ui
