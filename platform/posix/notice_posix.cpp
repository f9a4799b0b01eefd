// The error notice without Windows: standard error, as on a window station nobody sees.
#include "../platform.h"

namespace mk {
namespace platform {

void RealErrorNotice(const char* text) { WriteErrorNotice(text); }

}  // namespace platform
}  // namespace mk
