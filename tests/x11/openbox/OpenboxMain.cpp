// Main of the tests on a real X server under an EWMH window manager (openbox): window
// placement, shapes and struts as a desktop user meets them. Every other file in this
// folder is a test of that program.
#include "x11/XServer.h"

int main(int argc, char** argv)
{
    return velled::test::runOnXServer(argc, argv, velled::test::WindowManager::openbox);
}
