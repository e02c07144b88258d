# Read by ctest after the discovered tests. Each of these starts the real
# executable, which holds the one-instance mutex while it runs: run in
# parallel, one would see another's start as "already running".
set_tests_properties(
  ExecutableTest.WithoutTheWebView2RuntimeItStopsWith101AndSaysWhyOnStandardError
  ExecutableTest.ASecondStartLeavesTheRunningInstanceAndEndsWithZero
  ExecutableTest.WithoutItsLoaderBesideItItStopsWith101AndNamesTheMissingFile
  PROPERTIES RESOURCE_LOCK velarto-single-instance)
