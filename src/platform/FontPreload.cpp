#include "platform/FontPreload.h"

#include <QFontDatabase>

#include <dlfcn.h>

namespace velled {

namespace {

// Qt's font database loads the font configuration library itself; asking for its entry
// point adds no library to the ones the program loads, and finds none where Qt uses
// another font back end.
void loadFontConfiguration()
{
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit")))
        init();
}

} // namespace

FontPreload::FontPreload() : m_configuration(loadFontConfiguration) {}

FontPreload::~FontPreload() { finish(); }

void FontPreload::finish()
{
    if (m_families.joinable())
        m_families.join();
    if (m_configuration.joinable())
        m_configuration.join();
}

void FontPreload::listFamilies()
{
    if (m_families.joinable())
        return;
    m_families = std::thread([this] {
        // The configuration is loaded once: Qt would load its own beside ours otherwise.
        m_configuration.join();
        QFontDatabase::families();
    });
}

} // namespace velled
