#include "app/ReadableSurfaces.h"

namespace velled::test {

QList<ReadableSurface> setupSurfaces()
{
    return {};
}

} // namespace velled::test
