// The start-up benchmark's reference: a bare GTK 3 window process of the main window's size
// (962 x 632, centred, undecorated as ours), holding a drawing area that paints once; the
// process quits once the window's first frame is drawn. It links nothing but GTK, so its start is
// what any GTK program pays. Argument: the driver's start on the monotonic clock (ns); it prints
// the same three marks as the program's run, "0 <window begun ms> <painted ms>".

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int kWidth = 962;
constexpr int kHeight = 632;

long long g_startNs = 0;
double g_windowMs = 0;
bool g_painted = false;

double MsSinceStart() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec * 1000000000LL + now.tv_nsec - g_startNs) / 1e6;
}

gboolean PaintArea(GtkWidget* area, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 0xF4 / 255.0, 0xF7 / 255.0, 0xF5 / 255.0);
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(area), gtk_widget_get_allocated_height(area));
    cairo_fill(cr);
    return FALSE;
}

gboolean OnFirstDraw(GtkWidget*, cairo_t*, gpointer) {
    if (g_painted) return FALSE;
    g_painted = true;
    std::printf("0 %.3f %.3f\n", g_windowMs, MsSinceStart());
    std::fflush(stdout);
    g_idle_add(
        [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    g_startNs = std::atoll(argv[1]);
    if (!gtk_init_check(&argc, &argv)) return 1;
    g_windowMs = MsSinceStart();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Kesto手机助手");
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* area = gtk_drawing_area_new();
    g_signal_connect(area, "draw", G_CALLBACK(PaintArea), nullptr);
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect_after(window, "draw", G_CALLBACK(OnFirstDraw), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return g_painted ? 0 : 1;
}
