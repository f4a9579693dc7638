// Test shell only: the client build's asset table under a second accessor
// name, beside the fixture table that answers embeddedAssets().
#define embeddedAssets clientBuildAssets
#include "assets_dist.cpp"
