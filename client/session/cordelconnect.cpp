#include "cordelconnect.h"

COrdelConnect::COrdelConnect() = default;

COrdelConnect::~COrdelConnect() = default;
