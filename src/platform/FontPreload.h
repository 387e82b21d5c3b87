#pragma once

#include <thread>

namespace velled {

// Loads the system's font configuration on a thread of its own while the program starts,
// so the first text drawn does not wait for it. Made before the application object: the
// configuration files are read while the application connects to the display; then,
// once the application object exists, listFamilies() has the same thread list the
// installed fonts into Qt's font database (it locks itself). Where Qt does not use the
// system's font configuration, only that second step runs.
class FontPreload {
public:
    FontPreload();
    ~FontPreload();
    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

    // Call once the application object exists.
    void listFamilies();
    // Waits for the thread; call before the application object goes.
    void finish();

private:
    std::thread m_configuration;
    std::thread m_families;
};

} // namespace velled
