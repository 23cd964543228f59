/* Compiled only to make the precompiled header for C files. */
typedef int hv_std_headers_c_file;
