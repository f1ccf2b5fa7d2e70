#pragma once

// Plugs the built gate screens into the process-wide route table, each with
// its exits wired to the root state: the route's exit control runs the
// row's GateExit, and a screen's own ways on go through navigateTo.

namespace qk {

class AppRouter;

// Registers every built gate screen on `router`; call once at start-up.
void registerGateScreens(AppRouter& router);
// Takes the screens registerGateScreens added off `router` again.
void unregisterGateScreens(AppRouter& router);

}  // namespace qk
