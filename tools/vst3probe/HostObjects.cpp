/*
 * Implements the longer methods of the host's objects: an in-memory byte stream and the lists that
 * carry parameter changes. Results go out through reference or pointer arguments, and bad indexes
 * or sizes are answered with a result code or nullptr, not an exception.
 */
#include "HostObjects.h"

#include <algorithm>

namespace vst3probe
{

using namespace Steinberg;

tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    const char* text = "vst3probe";
    size_t i = 0;
    // Stops at 127 characters to leave room for the terminator in the 128-element array.
    for (; text[i] != 0 && i < 127; ++i)
        name[i] = static_cast<Vst::TChar> (text[i]);
    name[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    const auto available = static_cast<int64> (data_.size()) - position_;
    // Reads what is left: with 10 bytes, position 8 and a request for 4, n is 2. At or past the
    // end n is 0 and the call still succeeds, so callers must look at numBytesRead.
    const auto n = static_cast<int32> (std::max<int64> (0, std::min<int64> (numBytes, available)));
    if (n > 0)
        std::memcpy (buffer, data_.data() + position_, static_cast<size_t> (n));
    position_ += n;
    if (numBytesRead != nullptr)
        *numBytesRead = n;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    // Overwrites from the current position and grows the data only when needed; it never shortens
    // it. After a seek past the end, the gap is filled with zeros.
    const auto end = static_cast<size_t> (position_ + numBytes);
    if (end > data_.size())
        data_.resize (end);
    std::memcpy (data_.data() + position_, buffer, static_cast<size_t> (numBytes));
    position_ += numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    int64 target = pos;
    if (mode == kIBSeekCur)
        target += position_;
    else if (mode == kIBSeekEnd)
        target += static_cast<int64> (data_.size());
    // Only positions before the start are refused.
    if (target < 0)
        return kInvalidArgument;
    position_ = target;
    if (result != nullptr)
        *result = position_;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = position_;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& offset, Vst::ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;
    offset = points_[static_cast<size_t> (index)].first;
    value = points_[static_cast<size_t> (index)].second;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 offset, Vst::ParamValue value, int32& index)
{
    // Points stay in the order they were added, without sorting by offset.
    points_.emplace_back (offset, value);
    index = getPointCount() - 1;
    return kResultOk;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;
    return &queues_[static_cast<size_t> (index)];
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (size_t i = 0; i < queues_.size(); ++i)
    {
        if (queues_[i].getParameterId() == id)
        {
            index = static_cast<int32> (i);
            return &queues_[i];
        }
    }
    // Growing would move the queues and break pointers already handed out, so a new parameter is
    // refused once the reserved space is full.
    if (queues_.size() == queues_.capacity())
        return nullptr;
    queues_.emplace_back (id);
    index = getParameterCount() - 1;
    return &queues_.back();
}

} // namespace vst3probe
