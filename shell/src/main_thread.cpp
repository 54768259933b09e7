#include "main_thread.hpp"

#include <glib.h>

#include <utility>

namespace vantrel::shell {
namespace {

gboolean run_job(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void queue_on_main(std::function<void()> job) {
  // An idle source on the default context: sources of one priority run in
  // the order they were attached.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_job,
                        new std::function<void()>(std::move(job)), free_job);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void run_on_main(std::function<void()> job) {
  if (g_main_context_is_owner(g_main_context_default())) {
    job();
    return;
  }
  queue_on_main(std::move(job));
}

}  // namespace vantrel::shell
