pytest_plugins = ["morvane.pytest_plugin"]
