// A fast form that takes the reader's place.
void copy_lines()
{
    run.current_record.lies_at(bytes_at(last, last_size));
}
