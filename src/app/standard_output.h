#pragma once

#include <array>
#include <ostream>
#include <streambuf>

namespace app {

// A stream onto a file descriptor (standard output) that remembers why its
// first write failed, so that a run can say so instead of ending as if its
// output had arrived. After a failure it takes nothing more.
class DescriptorOutput : public std::streambuf {
public:
    explicit DescriptorOutput(int descriptor) : descriptor_(descriptor) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }
    ~DescriptorOutput() override { sync(); }
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // 0, or the system's error number of the first failed write.
    int error() const { return error_; }

protected:
    int_type overflow(int_type character) override;
    int sync() override;

private:
    bool drain();

    int descriptor_;
    int error_ = 0;
    std::array<char, 1 << 16> buffer_{};
};

}  // namespace app
