-- Change capture for the realtime socket of the local server.
--
-- Every row change of a table in the publication supabase_realtime is written
-- to realtime.changes by a trigger, which then notifies channel
-- 'realtime_changes' with the id of that row only: a row can be larger than a
-- notification may carry. The server reads the row, decides per subscriber
-- what may be sent, and prunes old rows.
--
-- Nothing here attaches itself: realtime.enable_capture() puts the trigger on
-- every published table (and takes it off tables that left the publication).
-- The local server calls it whenever a channel subscribes, so tables published
-- by later migrations or fixtures are captured without further steps.

create schema if not exists realtime;
revoke all on schema realtime from public;

create table if not exists realtime.changes (
  id bigserial primary key,
  schema_name text not null,
  table_name text not null,
  type text not null check (type in ('INSERT', 'UPDATE', 'DELETE')),
  record jsonb,      -- the new row (INSERT, UPDATE)
  old_record jsonb,  -- the old row (UPDATE, DELETE): the whole row with replica identity full, else its primary key
  commit_timestamp timestamptz not null default now()
);
revoke all on realtime.changes from public;
create index if not exists changes_commit_timestamp on realtime.changes (commit_timestamp);

-- Runs as its owner so that any writer's change is recorded; the fixed time
-- zone gives every timestamp of a record the same "+00:00" form as REST does.
create or replace function realtime.capture_change() returns trigger
language plpgsql security definer set search_path = '' set timezone = 'UTC' as $$
declare
  pk_columns text[];
  old_row jsonb;
  change_id bigint;
begin
  if tg_op <> 'INSERT' then
    old_row := pg_catalog.to_jsonb(old);
    if (select c.relreplident <> 'f' from pg_catalog.pg_class c where c.oid = tg_relid) then
      select pg_catalog.array_agg(a.attname::text) into pk_columns
        from pg_catalog.pg_index i
        join pg_catalog.pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
       where i.indrelid = tg_relid and i.indisprimary;
      select coalesce(pg_catalog.jsonb_object_agg(e.key, e.value), '{}'::jsonb) into old_row
        from pg_catalog.jsonb_each(old_row) e
       where e.key = any (pk_columns);
    end if;
  end if;
  insert into realtime.changes (schema_name, table_name, type, record, old_record)
  values (tg_table_schema, tg_table_name, tg_op,
          case when tg_op <> 'DELETE' then pg_catalog.to_jsonb(new) end, old_row)
  returning id into change_id;
  perform pg_catalog.pg_notify('realtime_changes', change_id::text);
  return null;
end
$$;

-- Idempotent: creates the missing triggers, drops the ones of tables no longer
-- published. The realtime schema itself is never captured.
create or replace function realtime.enable_capture() returns void
language plpgsql set search_path = '' as $$
declare
  t record;
begin
  for t in
    select p.schemaname, p.tablename
      from pg_catalog.pg_publication_tables p
     where p.pubname = 'supabase_realtime' and p.schemaname not in ('realtime', 'pg_catalog', 'information_schema')
       and not exists (select 1 from pg_catalog.pg_trigger g
                        where g.tgrelid = pg_catalog.format('%I.%I', p.schemaname, p.tablename)::regclass
                          and g.tgname = 'realtime_capture')
  loop
    execute pg_catalog.format(
      'create trigger realtime_capture after insert or update or delete on %I.%I for each row execute function realtime.capture_change()',
      t.schemaname, t.tablename);
  end loop;
  for t in
    select n.nspname, c.relname
      from pg_catalog.pg_trigger g
      join pg_catalog.pg_class c on c.oid = g.tgrelid
      join pg_catalog.pg_namespace n on n.oid = c.relnamespace
     where g.tgname = 'realtime_capture' and g.tgfoid = 'realtime.capture_change()'::regprocedure
       and not exists (select 1 from pg_catalog.pg_publication_tables p
                        where p.pubname = 'supabase_realtime' and p.schemaname = n.nspname and p.tablename = c.relname)
  loop
    execute pg_catalog.format('drop trigger realtime_capture on %I.%I', t.nspname, t.relname);
  end loop;
end
$$;
revoke all on function realtime.enable_capture() from public;
revoke all on function realtime.capture_change() from public;
