// The maintenance program Ostrel.
#include "maintenance/Ostrel.h"

int main(int argc, char** argv)
{
    return maintenance::OstrelMain(argc, argv);
}
