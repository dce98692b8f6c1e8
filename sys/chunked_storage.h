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
#include <stdexcept>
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

    // Where text starts from now on. A text, with its head and its zero
    // byte, fits one chunk (a file name fits it many times over); a longer
    // one is refused with std::length_error.
    std::uint32_t Append(std::string_view text) { return Append({}, text); }
    // The same with a head of fixed size before the text (head, text, zero
    // byte in one run): Append's position is the head's.
    std::uint32_t Append(std::string_view head, std::string_view text) {
        const std::size_t size = head.size() + text.size() + 1;
        if (size > kChunkBytes) throw std::length_error("text longer than a chunk");
        std::size_t chunk = end_ / kChunkBytes;
        if (chunk < chunks_.size() && end_ % kChunkBytes + size > kChunkBytes) {
            // The rest of this chunk stays unused.
            end_ = ++chunk * kChunkBytes;
        }
        if (chunk == chunks_.size()) {
            chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkBytes));
        }
        char* at = chunks_[end_ / kChunkBytes].get() + end_ % kChunkBytes;
        if (!head.empty()) std::memcpy(at, head.data(), head.size());
        if (!text.empty()) std::memcpy(at + head.size(), text.data(), text.size());
        at[size - 1] = '\0';
        const auto start = static_cast<std::uint32_t>(end_);
        end_ += size;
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
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t end_ = 0;
};

}  // namespace icondeck
