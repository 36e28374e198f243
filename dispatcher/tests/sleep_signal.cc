// Stands in for the login manager on a test's private bus: takes its bus
// name and announces a suspension and the resume after it.
//
//   ptvdll_sleep_signal <bus address>
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ptvdll_sleep_signal <bus address>\n");
    return 2;
  }
  sd_bus* bus = nullptr;
  int r = sd_bus_new(&bus);
  if (r >= 0) r = sd_bus_set_address(bus, argv[1]);
  if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0) r = sd_bus_start(bus);
  if (r >= 0) r = sd_bus_request_name(bus, "org.freedesktop.login1", 0);
  for (int sleeping : {1, 0}) {
    if (r >= 0) {
      r = sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                             "b", sleeping);
    }
  }
  if (r >= 0) r = sd_bus_flush(bus);
  sd_bus_flush_close_unref(bus);
  if (r < 0) {
    std::fprintf(stderr, "ptvdll_sleep_signal: %s\n", std::strerror(-r));
    return 1;
  }
  return 0;
}
