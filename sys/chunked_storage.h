// Storage that grows in chunks of a fixed size instead of doubling one
// block: a growing list never holds its old and its new block at once, and
// never more than one chunk it has not filled. For what a large directory or
// a large batch keeps one item at a time (its entries, its names), where a
// doubling vector would, at its worst moment, hold three times what it keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace icondeck {

// A list of items in chunks of 2^kChunkShift; items never move once added.
template <class T, unsigned kChunkShift>
class ChunkedVector {
  public:
    static constexpr std::size_t kChunkItems = std::size_t{1} << kChunkShift;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t i) { return chunks_[i >> kChunkShift][i & (kChunkItems - 1)]; }
    const T& operator[](std::size_t i) const {
        return chunks_[i >> kChunkShift][i & (kChunkItems - 1)];
    }

    void push_back(const T& item) {
        if ((size_ & (kChunkItems - 1)) == 0 && (size_ >> kChunkShift) == chunks_.size()) {
            chunks_.push_back(std::make_unique<T[]>(kChunkItems));
        }
        (*this)[size_++] = item;
    }

    // Empties the list and gives its chunks back.
    void clear() {
        chunks_.clear();
        chunks_.shrink_to_fit();
        size_ = 0;
    }

  private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

// Texts one after another, each ended by a zero byte, in chunks of
// kChunkBytes; a text never straddles two chunks, so each is one run of
// bytes. A text is known by the position Append returned.
class ChunkedText {
  public:
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    // The longest text taken, with its zero byte: a file name's.
    static constexpr std::size_t kLongestText = 4096;

    // Where text starts from now on; text is at most kLongestText - 1 bytes.
    std::uint32_t Append(std::string_view text) {
        std::size_t chunk = end_ / kChunkBytes;
        if (chunk < chunks_.size() && end_ % kChunkBytes + text.size() + 1 > kChunkBytes) {
            // The rest of this chunk stays unused.
            end_ = ++chunk * kChunkBytes;
        }
        if (chunk == chunks_.size()) {
            chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkBytes));
        }
        char* at = At(end_);
        std::memcpy(at, text.data(), text.size());
        at[text.size()] = '\0';
        const auto start = static_cast<std::uint32_t>(end_);
        end_ += text.size() + 1;
        return start;
    }

    const char* At(std::size_t position) const {
        return chunks_[position / kChunkBytes].get() + position % kChunkBytes;
    }

    void clear() {
        chunks_.clear();
        chunks_.shrink_to_fit();
        end_ = 0;
    }

  private:
    char* At(std::size_t position) {
        return chunks_[position / kChunkBytes].get() + position % kChunkBytes;
    }

    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t end_ = 0;
};

}  // namespace icondeck
