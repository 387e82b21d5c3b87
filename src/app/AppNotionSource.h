#pragma once

#include <memory>

namespace velled {

class NotionApi;
class NotionConnectFlow;
class NotionPagesSource;
class NotionSource;
class NotionTokenStore;
class NotionWriteBack;

// The Notion parts of the running program: the connection, the gateway every Notion
// operation starts from, the connect flow, the two task sources and the write-back.
// Built by AppDelegate::buildNotion; destroyed before the stores they read.
struct AppNotion {
    std::unique_ptr<NotionTokenStore> tokens;
    std::unique_ptr<NotionApi> api;
    std::unique_ptr<NotionConnectFlow> flow;
    std::unique_ptr<NotionSource> databases;
    std::unique_ptr<NotionPagesSource> pages;
    std::unique_ptr<NotionWriteBack> writeBack;

    AppNotion();
    ~AppNotion();
};

} // namespace velled
