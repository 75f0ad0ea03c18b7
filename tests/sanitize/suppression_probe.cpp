// Faults of our own that the sanitizers must report under the project's suppression files
// (scripts/sanitize.sh runs this before the tests and fails when a report is missing). Each sits
// where a suppression naming a whole library would hide it:
//   race  an int written by a plain thread and read in a GLib timeout callback, as a UI handler,
//         an idle or a posted message runs (ThreadSanitizer; the stack of the read passes
//         through GLib's main loop);
//   leak  a font pattern fontconfig allocates for us and we drop (LeakSanitizer; the allocation's
//         stack passes through fontconfig).
#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int probe_shared_value = 0;

void ProbeWriteOnWorker() { probe_shared_value = 42; }

gboolean ProbeReadInTimeout(gpointer loop) {
  std::printf("read %d\n", probe_shared_value);
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

int Race() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread worker(ProbeWriteOnWorker);
  g_timeout_add(50, ProbeReadInTimeout, loop);
  g_main_loop_run(loop);
  worker.join();
  g_main_loop_unref(loop);
  return 0;
}

// Not inlined, so that its frame is the leak's (the pointer dies with it).
[[gnu::noinline]] void ProbeLeakFontPattern() {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Sans-12:bold"));
  std::printf("parsed %s\n", pattern ? "a pattern" : "nothing");
}

int Leak() {
  ProbeLeakFontPattern();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "race") == 0) return Race();
  if (argc == 2 && std::strcmp(argv[1], "leak") == 0) return Leak();
  std::fprintf(stderr, "usage: %s race|leak\n", argv[0]);
  return 2;
}
