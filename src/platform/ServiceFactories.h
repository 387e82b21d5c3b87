#pragma once

#include <QString>

#include <functional>

class QPainter;
class QRectF;

// What the service module offers: the parts of the program that need the network stack,
// the keyring, the SVG renderer or the iCalendar library, built into a library of their
// own that is opened the first time one is needed, so the program starts without loading
// those libraries. Only this header is shared between the program and the module; the
// module uses nothing else of the program.

namespace velled {

class CalendarCodec;
class HttpClient;
class KeyringBackend;

// The system's reports of whether the network reaches out (QNetworkInformation's
// Reachability, as a number).
class ReachabilityFeed {
public:
    virtual ~ReachabilityFeed() = default;
    // Whether a backend was loaded and reports reachability.
    virtual bool reportsReachability() const = 0;
    virtual int reachability() const = 0;
};

struct ServiceFactories {
    // Raised whenever this table changes; a module of another version is not used.
    static constexpr int kVersion = 3;
    int version = kVersion;
    HttpClient* (*makeHttpClient)() = nullptr;
    // Follows the platform's default backend, else any that reports reachability; or,
    // with byName, only the named one. Changes are handed to onChange on the calling
    // thread, in order.
    ReachabilityFeed* (*makeReachabilityFeed)(bool byName, const QString& backendName,
                                              std::function<void(int)> onChange) = nullptr;
    // The desktop's keyring.
    KeyringBackend* (*makeSystemKeyring)() = nullptr;
    // Draws the SVG file (a resource path too) stretched over target; false when it is
    // not a drawable SVG. With keepParsed the parsed file is kept for the next call (GUI
    // thread only).
    bool (*renderSvg)(const QString& file, QPainter& painter, const QRectF& target, bool keepParsed) = nullptr;
    // The reminders store's iCalendar reader and writer (files/CalendarCodec.h).
    const CalendarCodec* (*calendarCodec)() = nullptr;
};

// The module's one exported function.
inline constexpr char kServiceFactoriesSymbol[] = "velledServiceFactories";
using ServiceFactoriesEntry = const ServiceFactories* (*)();

// The module's table, opened on first use (from the program's folder, the installed
// library folder, or the build tree); nullptr, logged once, when it cannot be opened.
const ServiceFactories* serviceFactories();

} // namespace velled
