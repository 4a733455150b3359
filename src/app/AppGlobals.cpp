/*
 * Holds the one process-wide instance, built when its accessor is first called.
 */
#include "app/AppGlobals.h"

#include "quilaudio/sampler/PatchConfig.h"

namespace ov {

AppGlobals::AppGlobals() = default;
AppGlobals::~AppGlobals() = default;

AppGlobals& getAppGlobals() {
    static AppGlobals globals;
    return globals;
}

}  // namespace ov
