#pragma once

#include <cstddef>
#include <vector>

namespace Digest {

/// The memory of one record buffer, handed out in pieces that never move and are freed together.
///
/// Filling a large result therefore copies nothing as it grows. Past the first few hundred
/// kilobytes the blocks are 2 MiB aligned and offered to the kernel for huge pages: on virtual
/// machines a fault on a fresh 4 KiB page costs far more than the data written to it.
class TBufferArena {
public:
    TBufferArena() = default;
    TBufferArena(const TBufferArena&) = delete;
    TBufferArena& operator=(const TBufferArena&) = delete;
    /// Takes Other's blocks; Other is left empty.
    TBufferArena(TBufferArena&& other) noexcept;
    /// Frees the own blocks and takes Other's; Other is left empty.
    TBufferArena& operator=(TBufferArena&& other) noexcept;
    ~TBufferArena();

    /// A piece of at least MinBytes and at most WantBytes (taking what the current block has
    /// left when that is enough), aligned to 8 bytes; Granted receives its size.
    /// \throws std::bad_alloc
    char* Allocate(size_t minBytes, size_t wantBytes, size_t& granted);
    /// A piece of exactly Bytes. \throws std::bad_alloc
    char* Allocate(size_t bytes);
    /// Gives the unused tail of the current block back to the system.
    void Trim();
    /// Bytes held from the system.
    size_t Capacity() const;
    /// Frees every piece.
    void Release();

private:
    struct TBlock {
        char* Data = nullptr;
        size_t Size = 0;
        bool Mapped = false; ///< from mmap (huge-page aligned) rather than malloc
    };
    /// Huge: a 2 MiB aligned mapping offered for huge pages; otherwise heap memory.
    static TBlock NewBlock(size_t bytes, bool huge);
    static void FreeBlock(const TBlock& block);
    /// Size of the next block, growing with what is held.
    size_t NextBlockSize() const;

    std::vector<TBlock> m_blocks; // the last one is the current block
    size_t m_used = 0;            // bytes handed out from the current block
    size_t m_held = 0;            // total of the blocks' sizes
};

} // namespace Digest
