/* A library with a thread-local variable, loaded with dlopen by
   leak_check_tls_block.c: each thread that touches it gets its own block. */
__thread long block[2];

long* threadBlock(void)
{
    block[0] = 1;
    return block;
}
