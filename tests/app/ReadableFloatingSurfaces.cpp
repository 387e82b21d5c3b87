#include "app/ReadableSurfaces.h"

namespace velled::test {

QList<ReadableSurface> floatingSurfaces()
{
    return {};
}

} // namespace velled::test
