// Main of the tests on a real X server without a window manager.
#include "x11/XServer.h"

int main(int argc, char** argv)
{
    return velled::test::runOnXServer(argc, argv, velled::test::WindowManager::none);
}
