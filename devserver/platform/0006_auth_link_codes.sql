-- The six-digit code of a link is checked apart from the link's own random
-- token, and its wrong tries are counted so that it dies after a few. Only the
-- local auth server's own table (the one with token_digest) is changed.

do $$
begin
  if exists (select 1 from information_schema.columns
             where table_schema = 'auth' and table_name = 'one_time_tokens' and column_name = 'token_digest') then
    -- SHA-256 of the address and the code (hex)
    alter table auth.one_time_tokens add column if not exists code_digest text;
    alter table auth.one_time_tokens add column if not exists failed_attempts integer not null default 0;
  end if;
end
$$;
