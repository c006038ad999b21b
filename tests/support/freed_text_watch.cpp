/*
 * Routes every global new and delete through malloc and free; while a FreedTextWatch lives, each
 * freed block that still holds its text adds one to a count that the watch resets and reports.
 */
#include "freed_text_watch.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::string_view watchedText;
std::atomic<bool> watching{false};
std::atomic<int> found{0};

void* allocate(std::size_t size) {
  for (;;) {
    // A zero-byte request still gets a non-null block; on failure the installed new handler runs
    // and malloc is retried, as standard operator new requires.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void release(void* block) noexcept {
  // The search spans the block's usable size, which may exceed the size that was asked for.
  if (block && watching && memmem(block, malloc_usable_size(block), watchedText.data(), watchedText.size()))
    ++found;
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void operator delete(void* block) noexcept {
  release(block);
}
void operator delete[](void* block) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  release(block);
}

namespace kd::test {

FreedTextWatch::FreedTextWatch(std::string_view text) {
  watchedText = text;
  found = 0;
  watching = true;
}

FreedTextWatch::~FreedTextWatch() {
  watching = false;
}

int FreedTextWatch::blocksFound() const {
  return found.load();
}

}  // namespace kd::test
