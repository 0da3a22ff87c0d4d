/*
 * Buffers stream output and writes it to a descriptor, keeping the first error.
 */
#include "app/standard_output.h"

#include "vrel/system_calls.h"

namespace app {

bool DescriptorOutput::drain() {
    const auto count = static_cast<size_t>(pptr() - pbase());
    // Once error_ is set, the pending bytes are dropped, not retried.
    if (count > 0 && error_ == 0) error_ = vrel::writeAll(descriptor_, pbase(), count);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type character) {
    if (!drain()) return traits_type::eof();
    // The drained buffer has room for this character; an eof argument only flushes.
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(character);
        pbump(1);
    }
    return traits_type::not_eof(character);
}

int DescriptorOutput::sync() { return drain() ? 0 : -1; }

}  // namespace app
