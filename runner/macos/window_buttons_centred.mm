#include "window_buttons_centred.h"

#import <AppKit/AppKit.h>
#include <QWidget>
#include <vector>

#include "../window_buttons.h"

namespace qk {

struct WindowButtonsCentred::State {
  __weak NSWindow* window = nil;
  double rowHeight = kTitleRowHeight;
  std::vector<id> observers;
  id appearanceObserver = nil;
  bool placing = false;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

namespace {

const NSWindowButton kButtonTypes[] = {NSWindowCloseButton, NSWindowMiniaturizeButton,
                                       NSWindowZoomButton};

}  // namespace

}  // namespace qk

// Observes the window's effective appearance and calls back on each change.
@interface QkAppearanceObserver : NSObject
@property(nonatomic, copy) void (^onChange)(void);
@end

@implementation QkAppearanceObserver
- (void)observeValueForKeyPath:(NSString*)keyPath
                      ofObject:(id)object
                        change:(NSDictionary*)change
                       context:(void*)context {
  if (self.onChange) self.onChange();
}
@end

namespace qk {

std::unique_ptr<WindowButtonsCentred> WindowButtonsCentred::attach(QWidget* widget, double rowHeight) {
  NSView* view = (__bridge NSView*)reinterpret_cast<void*>(widget->winId());
  NSWindow* window = view.window;
  if (!window) return nullptr;

  window.restorable = NO;
  window.styleMask |= NSWindowStyleMaskFullSizeContentView;
  window.titlebarAppearsTransparent = YES;
  window.titleVisibility = NSWindowTitleHidden;
  window.titlebarSeparatorStyle = NSTitlebarSeparatorStyleNone;

  std::unique_ptr<WindowButtonsCentred> keeper(new WindowButtonsCentred);
  keeper->_state = std::make_unique<State>();
  State* state = keeper->_state.get();
  state->window = window;
  state->rowHeight = rowHeight;

  std::weak_ptr<bool> alive = state->alive;
  WindowButtonsCentred* raw = keeper.get();
  void (^place)(NSNotification*) = ^(NSNotification*) {
    if (alive.lock()) raw->place();
  };
  NSNotificationCenter* centre = NSNotificationCenter.defaultCenter;
  for (NSWindowButton type : kButtonTypes) {
    NSButton* button = [window standardWindowButton:type];
    if (!button) continue;
    button.postsFrameChangedNotifications = YES;
    state->observers.push_back([centre addObserverForName:NSViewFrameDidChangeNotification
                                                   object:button
                                                    queue:nil
                                               usingBlock:place]);
  }
  for (NSNotificationName name :
       {NSWindowDidResizeNotification, NSWindowDidEndLiveResizeNotification,
        NSWindowDidEnterFullScreenNotification, NSWindowDidExitFullScreenNotification,
        NSWindowDidBecomeKeyNotification, NSWindowDidResignKeyNotification,
        NSWindowDidBecomeMainNotification, NSWindowDidResignMainNotification,
        NSWindowDidChangeScreenNotification, NSWindowDidChangeBackingPropertiesNotification}) {
    state->observers.push_back([centre addObserverForName:name object:window queue:nil usingBlock:place]);
  }

  QkAppearanceObserver* appearance = [QkAppearanceObserver new];
  appearance.onChange = ^{
    if (!alive.lock()) return;
    raw->place();
    dispatch_async(dispatch_get_main_queue(), ^{
      if (alive.lock()) raw->place();
    });
  };
  [window addObserver:appearance forKeyPath:@"effectiveAppearance" options:NSKeyValueObservingOptionNew context:nil];
  state->appearanceObserver = appearance;

  raw->place();
  dispatch_async(dispatch_get_main_queue(), ^{
    if (alive.lock()) raw->place();
  });
  return keeper;
}

WindowButtonsCentred::~WindowButtonsCentred() {
  if (!_state) return;
  *_state->alive = false;
  for (id token : _state->observers) [NSNotificationCenter.defaultCenter removeObserver:token];
  if (NSWindow* window = _state->window; window && _state->appearanceObserver) {
    [window removeObserver:_state->appearanceObserver forKeyPath:@"effectiveAppearance"];
  }
}

void WindowButtonsCentred::place() {
  State& s = *_state;
  if (s.placing) return;  // moving a button posts its frame change, which lands here again
  NSWindow* window = s.window;
  if (!window) return;
  if (window.styleMask & NSWindowStyleMaskFullScreen) return;
  s.placing = true;
  const double scale = window.backingScaleFactor;
  const double centreLine = titleRowCentreLine(window.frame.size.height, s.rowHeight);
  for (NSWindowButton type : kButtonTypes) {
    NSButton* button = [window standardWindowButton:type];
    NSView* superview = button.superview;
    if (!button || !superview) continue;
    const NSPoint point = [superview convertPoint:NSMakePoint(0, centreLine) fromView:nil];
    if (const auto y = centredButtonOriginY(point.y, button.frame.size.height, scale, button.frame.origin.y)) {
      [button setFrameOrigin:NSMakePoint(button.frame.origin.x, *y)];
    }
  }
  s.placing = false;
}

}  // namespace qk
