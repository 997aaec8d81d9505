/* The baseline of the start-up benchmark: a plain GTK 3 window of the
 * sign-in window's size with one label, reporting its first paint on stderr
 * the way vandrilex does with VX_BENCH_MARK=1. */
#include <gtk/gtk.h>
#include <stdio.h>

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    static gboolean marked = FALSE;
    (void)widget;
    (void)cr;
    (void)data;
    if (!marked) {
        marked = TRUE;
        fputs("baseline: first paint\n", stderr);
        fflush(stderr);
    }
    return FALSE;
}

int main(int argc, char** argv) {
    GtkWidget *window, *label;
    gtk_init(&argc, &argv);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Vandrilex — вход");
    gtk_window_set_default_size(GTK_WINDOW(window), 380, 586);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    label = gtk_label_new("Вандрилекс");
    gtk_container_add(GTK_CONTAINER(window), label);
    g_signal_connect(window, "draw", G_CALLBACK(on_draw), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
