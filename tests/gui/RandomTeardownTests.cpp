// The editor closed in the middle of things.
