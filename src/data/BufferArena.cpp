#include "data/BufferArena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace Digest {

namespace {

constexpr size_t PageSize = 4096;
constexpr size_t HugePageSize = size_t(2) << 20;
// Below this a buffer lives in ordinary heap blocks; one-row results stay a few kilobytes.
constexpr size_t SmallHeld = size_t(256) << 10;

size_t RoundUp(size_t value, size_t step) {
    return (value + step - 1) / step * step;
}

} // namespace

TBufferArena::TBufferArena(TBufferArena&& other) noexcept
    : m_blocks(std::exchange(other.m_blocks, {}))
    , m_used(std::exchange(other.m_used, 0))
    , m_held(std::exchange(other.m_held, 0)) {}

TBufferArena& TBufferArena::operator=(TBufferArena&& other) noexcept {
    if (this != &other) {
        Release();
        m_blocks = std::exchange(other.m_blocks, {});
        m_used = std::exchange(other.m_used, 0);
        m_held = std::exchange(other.m_held, 0);
    }
    return *this;
}

TBufferArena::~TBufferArena() {
    Release();
}

TBufferArena::TBlock TBufferArena::NewBlock(size_t bytes, bool huge) {
    TBlock block;
    if (!huge) {
        block.Size = RoundUp(bytes, 8);
        block.Data = static_cast<char*>(std::malloc(block.Size));
        if (!block.Data)
            throw std::bad_alloc();
        return block;
    }
    // Over-map by one huge page and cut the ends off, so the block starts on a 2 MiB boundary.
    block.Size = RoundUp(bytes, HugePageSize);
    const size_t span = block.Size + HugePageSize;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    char* start = static_cast<char*>(raw);
    char* aligned =
        reinterpret_cast<char*>(RoundUp(reinterpret_cast<std::uintptr_t>(start), HugePageSize));
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    const size_t tail = span - size_t(aligned - start) - block.Size;
    if (tail > 0)
        munmap(aligned + block.Size, tail);
#ifdef MADV_HUGEPAGE
    madvise(aligned, block.Size, MADV_HUGEPAGE); // a hint: without it the block still works
#endif
    block.Data = aligned;
    block.Mapped = true;
    return block;
}

void TBufferArena::FreeBlock(const TBlock& block) {
    if (block.Mapped)
        munmap(block.Data, block.Size);
    else
        std::free(block.Data);
}

size_t TBufferArena::NextBlockSize() const {
    if (m_held >= SmallHeld)
        return HugePageSize;
    return std::max<size_t>(PageSize, 3 * m_held);
}

char* TBufferArena::Allocate(size_t minBytes, size_t wantBytes, size_t& granted) {
    wantBytes = std::max(wantBytes, minBytes);
    if (!m_blocks.empty()) {
        const size_t at = RoundUp(m_used, 8);
        const TBlock& current = m_blocks.back();
        if (at <= current.Size && current.Size - at >= minBytes) {
            granted = std::min(wantBytes, current.Size - at);
            m_used = at + granted;
            return current.Data + at;
        }
    }
    const size_t size = NextBlockSize();
    if (minBytes > size / 2) {
        // A piece larger than the blocks gets a block of its own; the current one stays open.
        const TBlock block = NewBlock(minBytes, minBytes >= HugePageSize);
        try {
            m_blocks.insert(m_blocks.empty() ? m_blocks.end() : m_blocks.end() - 1, block);
        } catch (...) {
            FreeBlock(block);
            throw;
        }
        m_held += block.Size;
        if (m_blocks.size() == 1)
            m_used = block.Size; // it is the current block, and full
        granted = minBytes;
        return block.Data;
    }
    const TBlock block = NewBlock(size, size >= HugePageSize);
    try {
        m_blocks.push_back(block);
    } catch (...) {
        FreeBlock(block);
        throw;
    }
    m_held += block.Size;
    granted = std::min(wantBytes, block.Size);
    m_used = granted;
    return block.Data;
}

char* TBufferArena::Allocate(size_t bytes) {
    size_t granted = 0;
    return Allocate(bytes, bytes, granted);
}

void TBufferArena::Trim() {
    if (m_blocks.empty() || !m_blocks.back().Mapped)
        return;
    TBlock& current = m_blocks.back();
    const size_t keep = RoundUp(m_used, PageSize);
    if (keep >= current.Size)
        return;
    munmap(current.Data + keep, current.Size - keep);
    m_held -= current.Size - keep;
    current.Size = keep;
}

size_t TBufferArena::Capacity() const {
    return m_held + m_blocks.capacity() * sizeof(TBlock);
}

void TBufferArena::Release() {
    for (const TBlock& block : m_blocks)
        FreeBlock(block);
    m_blocks.clear();
    m_used = 0;
    m_held = 0;
}

} // namespace Digest
