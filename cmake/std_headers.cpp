// Compiled only to make the precompiled standard headers.
