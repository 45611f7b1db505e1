// QuilmoWord's line of the conformance suite.
#include <gtest/gtest.h>
