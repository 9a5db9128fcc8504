// Blocks of scratch a thread keeps for its next products.
#include "polyp_scratch.h"

#include <array>
#include <new>

namespace polyp::detail {

namespace {

// A block is kept if it has at most largest_kept bytes, for an allocation of the same size; with
// most_kept of them kept, the one in the first place goes back to the heap.
class KeptBlocks : public std::pmr::memory_resource {
  public:
    KeptBlocks() = default;
    KeptBlocks(const KeptBlocks &) = delete;
    KeptBlocks &operator=(const KeptBlocks &) = delete;
    ~KeptBlocks() override {
        for (std::size_t k = 0; k < count_; ++k)
            free(blocks_[k]);
    }

  private:
    struct Block {
        void *at;
        std::size_t bytes, align;
    };
    static constexpr std::size_t largest_kept = std::size_t{1} << 20, most_kept = 16;

    static void free(const Block &block) {
        ::operator delete (block.at, std::align_val_t{block.align});
    }
    void *do_allocate(std::size_t bytes, std::size_t align) override {
        for (std::size_t k = count_; k-- > 0;)
            if (blocks_[k].bytes == bytes && blocks_[k].align == align) {
                void *const at = blocks_[k].at;
                blocks_[k] = blocks_[--count_];
                return at;
            }
        return ::operator new (bytes, std::align_val_t{align});
    }
    void do_deallocate(void *at, std::size_t bytes, std::size_t align) override {
        const Block block{at, bytes, align};
        if (bytes > largest_kept) {
            free(block);
            return;
        }
        if (count_ == most_kept) {
            free(blocks_[0]);
            blocks_[0] = blocks_[--count_];
        }
        blocks_[count_++] = block;
    }
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override {
        return this == &other;
    }

    std::array<Block, most_kept> blocks_{};
    std::size_t count_ = 0;
};

} // namespace

// Once the thread's blocks are destroyed (in a static destructor, say), the heap. MinGW frees a
// thread's thread-local storage before the destructors of its objects run, and Windows' heap
// does not give freed pages back to the system as glibc's does: there the heap serves directly.
std::pmr::memory_resource *kept_blocks() {
#ifdef _WIN32
    return std::pmr::new_delete_resource();
#else
    thread_local bool gone = false;
    if (gone)
        return std::pmr::new_delete_resource();
    struct Kept : KeptBlocks {
        bool &gone;
        explicit Kept(bool &gone_) : gone(gone_) {}
        ~Kept() override { gone = true; }
    };
    thread_local Kept kept(gone);
    return &kept;
#endif
}

} // namespace polyp::detail
