/*
 * Hands the arguments to run and returns its exit status.
 */
#include "QwenHelper/QwenHelper.h"

int main(int argc, char** argv)
{
    return QwenHelper::run(argc, argv);
}
