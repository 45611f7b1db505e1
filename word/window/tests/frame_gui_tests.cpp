// QuilmoWord's main window on the desktop.
#include <gtest/gtest.h>
