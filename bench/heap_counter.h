// Live and peak heap bytes of this process, counted by the global operator new and delete.
#pragma once

#include <cstddef>

namespace mk {
namespace bench {

size_t HeapLive();
size_t HeapPeak();
void HeapResetPeak();  // the peak starts again from what is live now

}  // namespace bench
}  // namespace mk
