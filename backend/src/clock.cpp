/*
 * Computes the backend's wall clock as the system clock plus two test offsets: a fixed one held in
 * an atomic, and one read again from a file on every call once use_clock_file has been called. The
 * file's path is kept behind a mutex, and each call copies it out before reading.
 */
#include "clock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace qb {
namespace {

std::atomic<int64_t> g_offset{0};
std::atomic<bool> g_from_file{false};
std::mutex g_file_m;
std::string g_file;  // guarded by g_file_m

int64_t file_offset() {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_file_m);
    path = g_file;
  }
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // strtoll leaves end at the start when no digits were read, as with a missing or empty file, so
  // those add 0; "12abc" adds 12.
  return end != text.c_str() ? static_cast<int64_t>(v) : 0;
}

}  // namespace

int64_t now_ms() {
  using namespace std::chrono;
  int64_t sys = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return sys + g_offset.load(std::memory_order_relaxed) +
         (g_from_file.load(std::memory_order_acquire) ? file_offset() : 0);
}

void use_clock_file(std::string path) {
  {
    std::lock_guard<std::mutex> lock(g_file_m);
    g_file = std::move(path);
  }
  g_from_file.store(true, std::memory_order_release);
}

void set_clock_offset(int64_t ms) { g_offset.store(ms, std::memory_order_relaxed); }

}  // namespace qb
